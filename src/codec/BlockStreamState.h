#pragma once
// What a streaming decoder keeps from block to block, and the steps every format's streaming
// step shares: the ECM stream as the codec restores it, the ECM decoder turning it into
// sectors, the codecs' library state. One per decoder, one decoder per thread.
#include <lzma/LzmaDec.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/BlockStreamDecoder.h"
#include "codec/BzipBlockRuns.h"
#include "codec/BzipRun.h"
#include "codec/CodecMemory.h"
#include "codec/Ecm.h"

namespace kestrum {

struct DecodeErrors;

// ECM stream bytes the codec hands over between two rounds of ECM decoding: small enough
// that the first sectors of a block come early, large enough that the rounds cost nothing.
constexpr uint32_t kStreamPiece = 16 * 1024;

struct BlockStreamState {
  BlockStreamState(uint32_t ecmCapacity, bool takesHelp, const DecodeErrors& errors);
  ~BlockStreamState();
  BlockStreamState(const BlockStreamState&) = delete;
  BlockStreamState& operator=(const BlockStreamState&) = delete;

  const DecodeErrors& errors;
  std::vector<uint8_t> ecm;  // the ECM stream, as the codec restores it
  EcmStreamDecoder ecmDecoder;
  blockcodec::Arena arena;
  blockcodec::ZlibBufferDecoder zlib;
  CLzmaDec lzma{};
  ISzAlloc lzmaAlloc;
  // .ebz with a helper: the block's bzip2 blocks in two runs, the second restored into its own
  // buffer on the helper's thread.
  BzipBlockRuns runs;
  BzipRun front, back;
  std::vector<uint8_t> backOut;

  [[noreturn]] void codecFailed() const;
  [[noreturn]] void ecmFailed() const;

  // Restores a .ebz block's bzip2 stream into ecm in two runs, the second on the helper's
  // thread; its length, or nothing when the stream does not split, the helper is busy or a run
  // fails (then the stream is restored whole, which gives the usual outcome).
  std::optional<uint32_t> restoreSplit(const uint8_t* packed, uint32_t packedSize, BlockStreamDecoder::Helper& helper);

  // Decodes what ecm[0, available) allows; false once the ECM stream has failed.
  bool ecmStep(uint32_t available, bool final, BlockStreamDecoder::Progress& progress);

  // For a codec that restores the whole ECM stream at once: ECM decoding in pieces all the
  // same, so that progress is told as the sectors come.
  void ecmInPieces(uint32_t ecmSize, BlockStreamDecoder::Progress& progress);

  // The codec is through: the ECM stream (ecmSize bytes) is complete; rawSize becomes the
  // bytes restored. Bytes after the ECM stream's checksum are not part of the block either.
  void finish(uint32_t ecmSize, uint32_t& rawSize, BlockStreamDecoder::Progress& progress);
};

}  // namespace kestrum
