#pragma once
// The header tags of the CHD hunk codecs (four letters as a big-endian number), and the CD
// codecs the writer names by them: the one list the reader's codecs and the writer's
// compressor both take them from.
#include <cstdint>
#include <string>

namespace kestrum::chd {

constexpr uint32_t kCodecTagCdlz = 0x63646C7A;  // 'cdlz': CD sectors by LZMA, subchannel by deflate
constexpr uint32_t kCodecTagCdzl = 0x63647A6C;  // 'cdzl': CD sectors and subchannel by deflate
constexpr uint32_t kCodecTagCdfl = 0x6364666C;  // 'cdfl': CD audio by FLAC, subchannel by deflate
constexpr uint32_t kCodecTagCdzs = 0x63647A73;  // 'cdzs': CD sectors and subchannel by zstd
constexpr uint32_t kCodecTagZstd = 0x7A737464;  // 'zstd': the whole hunk by zstd

// The CD codecs a CHD is written with.
enum class CdCodec { cdlz, cdzl, cdfl, cdzs };

// The header tag of a codec (kCodecTagCdlz, ...).
uint32_t codecTag(CdCodec codec);
// "cdlz", ...: the tag's letters.
const char* codecName(CdCodec codec);
// The codec of a name ("cdlz", ...); false for any other text.
bool codecNamed(const std::string& name, CdCodec& codec);

}  // namespace kestrum::chd
