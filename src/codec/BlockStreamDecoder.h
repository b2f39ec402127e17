#pragma once
// A stored block decoded front to back: the general decompressor hands out the ECM stream a
// piece at a time (LZO and zlib, restored whole, hand it out at once) and the ECM decoder turns
// each piece into sectors at once, so the front of a block is ready long before its end. The
// bytes restored and the Exception raised (text, file, line: the row's decodeErrors in
// codec/CompressedFormats.h) are those of the format's one-shot decompress function for the
// same block: a codec failure anywhere in the block wins over an ECM failure, as it does when
// the codec runs first. The decoder owns its scratch buffers and codec state and reuses them
// from block to block: no allocation once warmed up. One decoder serves one thread.
#include <cstdint>
#include <memory>

#include "codec/BlockCodec.h"

namespace kestrum {

struct BlockStreamState;
struct CompressedFormat;

class BlockStreamDecoder {
 public:
  // Decodes the blocks of the row's format (codec/CompressedFormats.h), which outlives it.
  explicit BlockStreamDecoder(const CompressedFormat& row);
  explicit BlockStreamDecoder(BlockFormat format);
  ~BlockStreamDecoder();
  BlockStreamDecoder(const BlockStreamDecoder&) = delete;
  BlockStreamDecoder& operator=(const BlockStreamDecoder&) = delete;

  // Told how many bytes at the front of raw are final, each time more are.
  class Progress {
   public:
    virtual void ready(uint32_t bytes) = 0;

   protected:
    ~Progress() = default;
  };

  // Another thread that may take over part of a block's work (so far the second half of a
  // .ebz block's bzip2 blocks), so that a reader waiting for the block waits less.
  class Helper {
   public:
    class Job {
     public:
      virtual void run() noexcept = 0;

     protected:
      ~Job() = default;
    };
    // Hands job to the other thread; false when it cannot take it now.
    virtual bool post(Job& job) = 0;
    // Returns once job has run: on the other thread, or here when that one has not begun it.
    virtual void finish(Job& job) = 0;

   protected:
    ~Helper() = default;
  };

  // Restores the stored block (packedSize bytes of packed) into raw; rawSize is the capacity on
  // entry and the bytes restored on return. Tells progress as it goes.
  // With a helper, part of the work may run on the helper's thread; the outcome is the same.
  void decode(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize, Progress& progress,
              Helper* helper = nullptr);

  BlockFormat format() const;

 private:
  const CompressedFormat& row_;
  std::unique_ptr<BlockStreamState> state_;
};

}  // namespace kestrum
