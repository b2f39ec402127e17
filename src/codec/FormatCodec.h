#pragma once
// One compressed track format's codec: both directions of its blocks. A row of the table of
// formats (codec/CompressedFormats.h) points at one; the streaming decoder and the length
// step run the row's codec, so a new format is its codec and its row. The object holds no
// state: its steps are safe on several threads at once, the streaming step's state is the
// decoder's.
#include <cstdint>
#include <optional>

#include "codec/BlockCodec.h"
#include "codec/BlockStreamDecoder.h"

namespace kestrum {

struct BlockStreamState;
namespace blockcodec {
struct Workspace;
}

class FormatCodec {
 public:
  constexpr explicit FormatCodec(CompressBlockFunction compressor) : compress(compressor) {}

  // Raw sectors into one stored block (codec/BlockCodec.h says how).
  const CompressBlockFunction compress;

  // Restores the stored block into raw, telling progress as sectors become final; the
  // failures are the row's decodeErrors, raised through state.
  virtual void decode(BlockStreamState& state, uint8_t* raw, const uint8_t* packed, uint32_t packedSize,
                      uint32_t& rawSize, BlockStreamDecoder::Progress& progress,
                      BlockStreamDecoder::Helper* helper) const = 0;

  // The bytes the stored block restores to, from its ECM stream's headers (codec/BlockLength.h).
  virtual std::optional<uint32_t> restoredLength(const uint8_t* packed, uint32_t packedSize,
                                                 uint32_t ecmCapacity) const;

  // Whether decode can hand part of a block to a helper thread.
  virtual bool takesHelp() const { return false; }

 protected:
  ~FormatCodec() = default;

 private:
  // The general codec's step alone: the block's ECM stream into ecm (capacity bytes); false
  // when the codec fails or bytes are left over. Working memory from memory.
  virtual bool restoreEcm(blockcodec::Workspace& memory, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm, uint32_t capacity,
                          uint32_t& ecmSize) const = 0;
};

}  // namespace kestrum
