#pragma once
// One-shot raw LZMA over the LZMA SDK (the SDK's own LzmaLib wrapper is not packaged).
// Both return the SDK's result code: 0 (SZ_OK) on success.
#include <cstddef>
#include <cstdint>
#include <memory>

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

// Raw LZMA of one set of properties, decoded again and again: its probability tables are
// allocated once (by the constructor), not at every call; the output is the dictionary.
class LzmaDecoder {
 public:
  // Raises std::bad_alloc when the tables cannot be had; props must be valid LZMA properties.
  explicit LzmaDecoder(const uint8_t* props);
  ~LzmaDecoder();
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;
  // As lzmaUncompress, with this decoder's properties and tables.
  int decode(uint8_t* dest, size_t* destLen, const uint8_t* src, size_t* srcLen);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kestrum
