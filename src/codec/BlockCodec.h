#pragma once
// The block codecs of the five compressed track formats. Each block of raw 2352-byte
// sectors is reduced with ECM, then (except ".secm") compressed with a general-purpose codec.
// Each function depends only on its format; the table of formats (codec/CompressedFormats.h)
// names each format's functions.
//
// compress: rawSize bytes of raw (a multiple of 2352, at most S x 2352) become one stored
// block in packed; packedSize is the capacity on entry and the block's length on return.
// decompress: packedSize bytes of packed become raw sectors; rawSize is the capacity on entry
// and the number of raw bytes on return. The decompress functions are one-shot decoders kept
// as an independent oracle for the tests of the streaming decoder (codec/BlockStreamDecoder.h),
// which is what the plug-in and the tool decode with.
// A stored block is one stream and nothing after it: bytes left over (an index that lets a
// block run into the next one) are a failure of the codec's step, and so are bytes after the
// checksum of the ECM stream inside.
// Every failure is thrown as an Exception (file "FileInterface"); the output buffer
// then holds nothing usable. All state is per call, the working memory borrowed from a small
// pool (codec/CodecMemory.h): safe on several threads at once.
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

// The formats by name: the key of a row of the table, by which the streaming decoder picks
// its general codec's step.
enum class BlockFormat { ez, ebz, elzma, secm, elzo };

}  // namespace kestrum
