#pragma once
// One run of a .ebz block's bzip2 blocks, restored on whichever thread runs it.
#include <cstdint>
#include <vector>

#include "codec/BlockStreamDecoder.h"
#include "codec/BzipBlockRuns.h"
#include "codec/CodecMemory.h"

namespace kestrum {

struct BzipRun final : BlockStreamDecoder::Helper::Job {
  std::vector<uint8_t> stream;  // the run as a stream of its own
  uint32_t size = 0;
  blockcodec::Arena arena;
  uint8_t* out = nullptr;
  uint32_t capacity = 0;
  uint32_t produced = 0;
  bool ok = false;
  void run() noexcept override { ok = restoreBzipStream(stream.data(), size, out, capacity, produced, arena); }
};

}  // namespace kestrum
