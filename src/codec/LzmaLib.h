#pragma once
// One-shot raw LZMA over the LZMA SDK (the SDK's own LzmaLib wrapper is not packaged).
// Both return the SDK's result code: 0 (SZ_OK) on success.
#include <cstddef>
#include <cstdint>

namespace kestrum {

namespace blockcodec {
class Arena;
}

constexpr size_t kLzmaPropsSize = 5;

// Raw LZMA data without end marker into dest (destLen: capacity in, length out); the five
// property bytes into outProps. A negative parameter takes the encoder's default for level.
// The encoder's state comes from memory when given, else from malloc.
int lzmaCompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t srcLen, uint8_t* outProps,
                 int level, uint32_t dictSize, int lc, int lp, int pb, int fb, int numThreads,
                 blockcodec::Arena* memory = nullptr);

// Decodes until destLen (in: the size wanted) bytes are out; srcLen: in, bytes available,
// out, bytes used. Running out of input first is SZ_ERROR_INPUT_EOF.
int lzmaUncompress(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen, const uint8_t* props,
                   blockcodec::Arena* memory = nullptr);

}  // namespace kestrum
