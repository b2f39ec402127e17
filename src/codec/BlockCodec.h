#pragma once
// The block codecs of the five compressed track formats. Each block of raw 2352-byte
// sectors is reduced with ECM, then (except ".secm") compressed with a general-purpose codec.
// Each function depends only on its format: the readers of the compressed track container
// call them from their compressBlock/decompressBlock.
//
// compress: rawSize bytes of raw (a multiple of 2352, at most S x 2352) become one stored
// block in packed; packedSize is the capacity on entry and the block's length on return.
// decompress: packedSize bytes of packed become raw sectors; rawSize is the capacity on entry
// and the number of raw bytes on return.
// Every failure is thrown as an Exception (file "FileInterface"); the output buffer
// then holds nothing usable. All state is per call: safe on several threads at once.
#include <cstdint>

namespace kestrum {

using CompressBlockFunction = void (*)(const uint8_t* raw, uint8_t* packed, uint32_t rawSize,
                                       uint32_t& packedSize);
using DecompressBlockFunction = void (*)(uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                                         uint32_t& rawSize);

// ".ez": ECM, then zlib deflate level 4. 100 sectors a block.
void zCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize);
void zDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize);
// ".ebz": ECM, then bzip2 with 100k blocks. 150 sectors a block.
void bzCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize);
void bzDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize);
// ".elzma": ECM, then raw LZMA level 9 behind a 9-byte header. 200 sectors a block.
void lzmaCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize);
void lzmaDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize);
// ".secm": the ECM stream alone. 50 sectors a block.
void ecmCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize);
void ecmDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize);
// ".elzo": ECM, then LZO1X-1. 50 sectors a block.
void lzoCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize);
void lzoDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize);

struct BlockCodec {
  const char* extension;     // ".ez", ...
  uint32_t sectorsPerBlock;  // S
  CompressBlockFunction compressBlock;
  DecompressBlockFunction decompressBlock;
};

inline constexpr BlockCodec kZBlockCodec{".ez", 100, zCompressBlock, zDecompressBlock};
inline constexpr BlockCodec kBZBlockCodec{".ebz", 150, bzCompressBlock, bzDecompressBlock};
inline constexpr BlockCodec kLzmaBlockCodec{".elzma", 200, lzmaCompressBlock, lzmaDecompressBlock};
inline constexpr BlockCodec kEcmBlockCodec{".secm", 50, ecmCompressBlock, ecmDecompressBlock};
inline constexpr BlockCodec kLzoBlockCodec{".elzo", 50, lzoCompressBlock, lzoDecompressBlock};

// The five formats by name, for code that picks one at run time.
enum class BlockFormat { ez, ebz, elzma, secm, elzo };

constexpr const BlockCodec& blockCodec(BlockFormat f) {
  switch (f) {
    case BlockFormat::ez:
      return kZBlockCodec;
    case BlockFormat::ebz:
      return kBZBlockCodec;
    case BlockFormat::elzma:
      return kLzmaBlockCodec;
    case BlockFormat::secm:
      return kEcmBlockCodec;
    case BlockFormat::elzo:
      break;
  }
  return kLzoBlockCodec;
}

constexpr uint32_t sectorsPerBlock(BlockFormat f) { return blockCodec(f).sectorsPerBlock; }
constexpr const char* formatExtension(BlockFormat f) { return blockCodec(f).extension; }

inline void compressBlock(BlockFormat f, const uint8_t* raw, uint8_t* packed, uint32_t rawSize,
                          uint32_t& packedSize) {
  blockCodec(f).compressBlock(raw, packed, rawSize, packedSize);
}

inline void decompressBlock(BlockFormat f, uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                            uint32_t& rawSize) {
  blockCodec(f).decompressBlock(raw, packed, packedSize, rawSize);
}

}  // namespace kestrum
