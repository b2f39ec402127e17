#pragma once
// The chunks of WAV and AIFF files: a RIFF WAVE or AIFF FORM header, then chunks of an id, a
// size (little-endian in WAV, big-endian in AIFF) and their bytes padded to even. Every walk
// over them stops after kMaxPcmChunks chunks, so that a file of a million tiny chunks is
// looked at in bounded time (libsndfile gives up on such a file too).
//
// What libsndfile passes over or says unclearly, found here:
// - a file cut short: libsndfile serves it as a shorter one, without a word, so a track would
//   lose its end and a disc's later tracks move. Their data chunk ("data" in a RIFF WAVE file,
//   "SSND" in an AIFF file) says how many bytes it holds; the file must hold them.
// - a WAV file whose data chunk claims 0 bytes with samples after it (a writer of streams that
//   never went back to set the size): libsndfile finds no samples in it; the file's samples
//   are read as its data chunk's.
// - a WAV file that it cannot open because its fmt chunk follows its data chunk, or because
//   its data chunk lies beyond more chunks than are looked at: said so.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/RegularFile.h"

namespace kestrum {

enum class PcmContainer { wav, aiff };

constexpr uint32_t kMaxPcmChunks = 10000;

struct PcmChunk {
  uint64_t offset = 0;  // of its first byte after the id and size
  uint32_t size = 0;    // as its header says
};

// The first chunk with that four-letter id after the 12-byte header, if the file has one
// among its first kMaxPcmChunks chunks.
std::optional<PcmChunk> findPcmChunk(const RegularFile& file, PcmContainer container, const char* id);

// What shows the file cut short ("its data chunk claims 235200 bytes from byte 44, the file
// ends 117578 bytes into it"), or "" when its data chunk is whole (or not found: libsndfile
// says what it finds then).
std::string pcmFileCutShort(const RegularFile& file, PcmContainer container);

// A RIFF WAVE file whose data chunk claims 0 bytes while the file goes on after it: where its
// size field lies and the size to read there instead (the bytes to the file's end).
struct UnsetDataSize {
  uint64_t fieldOffset = 0;
  uint32_t size = 0;
};
std::optional<UnsetDataSize> wavDataSizeLeftUnset(const RegularFile& file);

// Why libsndfile could not open this RIFF WAVE file, where its chunks show it ("its fmt chunk
// follows its data chunk: ..."), or "".
std::string wavChunkLayoutFault(const RegularFile& file);

}  // namespace kestrum
