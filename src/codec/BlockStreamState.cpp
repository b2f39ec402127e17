/*
 * Holds the buffers and the shared steps for decoding a block: the codec's output gathers in ecm,
 * and ecmStep turns what is available there into sectors and reports progress. restoreSplit can
 * fill ecm using two threads, and finish settles the outcome once the whole ECM stream is there.
 */
#include "codec/BlockStreamState.h"

#include <cstdlib>
#include <cstring>

#include "codec/BlockCodecSupport.h"
#include "codec/CompressedFormats.h"

namespace kestrum {

namespace {

// The LZMA decoder's tables are allocated once and kept while the properties stay the same.
void* lzmaTake(void*, size_t size) { return std::malloc(size); }
void lzmaGive(void*, void* address) { std::free(address); }

}  // namespace

BlockStreamState::BlockStreamState(uint32_t ecmCapacity, bool takesHelp, const DecodeErrors& decodeErrors)
    : errors(decodeErrors), lzmaAlloc{lzmaTake, lzmaGive} {
  ecm.resize(ecmCapacity);
  // Clears the table pointer, so the destructor can free it even if no LZMA block was decoded.
  LzmaDec_Construct(&lzma);
  if (takesHelp) {
    // Everything a split takes, set aside now: a run is at most a stored block and its framing;
    // the library's state for blocks of 100k is under half a megabyte.
    backOut.resize(ecmCapacity);
    front.out = ecm.data();
    back.out = backOut.data();
    for (BzipRun* run : {&front, &back}) {
      run->stream.resize(ecmCapacity + 64);
      run->arena.reserve(512 * 1024);
      run->capacity = ecmCapacity;
    }
  }
}

BlockStreamState::~BlockStreamState() { LzmaDec_FreeProbs(&lzma, &lzmaAlloc); }

void BlockStreamState::codecFailed() const { throwError(errors.codecSite, errors.codecMessage); }

void BlockStreamState::ecmFailed() const { throwError(errors.ecmSite, "EcmDecode error"); }

// Needs the buffers set aside when takesHelp was true. Nothing is returned when the block cannot
// be split, the helper declines or either half fails.
std::optional<uint32_t> BlockStreamState::restoreSplit(const uint8_t* packed, uint32_t packedSize,
                                                       BlockStreamDecoder::Helper& helper) {
  if (!runs.find(packed, packedSize)) return std::nullopt;
  const uint32_t middle = runs.middle();
  // Built before post, since the other thread may start reading it at once.
  back.size = runs.build(middle, runs.blocks(), back.stream);
  if (!helper.post(back)) return std::nullopt;
  front.size = runs.build(0, middle, front.stream);
  front.run();
  // Waited for even if the front failed, because the job is still using back and its buffers.
  helper.finish(back);
  // The halves must fit together: with a capacity of 355152 and 200000 bytes from the front, the
  // back may give 155152 at most.
  if (!front.ok || !back.ok || back.produced > front.capacity - front.produced) return std::nullopt;
  std::memcpy(ecm.data() + front.produced, backOut.data(), back.produced);
  return front.produced + back.produced;
}

bool BlockStreamState::ecmStep(uint32_t available, bool final, BlockStreamDecoder::Progress& progress) {
  // A decoder that has ended is not run again; its earlier result is repeated.
  if (ecmDecoder.status() != EcmStreamDecoder::kRunning) return ecmDecoder.status() == 0;
  const uint32_t before = ecmDecoder.produced();
  const int status = ecmDecoder.decode(ecm.data(), available, final);
  if (ecmDecoder.produced() != before && (status == EcmStreamDecoder::kRunning || status == 0))
    progress.ready(ecmDecoder.produced());
  return status == EcmStreamDecoder::kRunning || status == 0;
}

// An ECM failure just stops the loop here; finish is what throws it.
void BlockStreamState::ecmInPieces(uint32_t ecmSize, BlockStreamDecoder::Progress& progress) {
  for (uint32_t available = 0; available < ecmSize;) {
    available = ecmSize - available > kStreamPiece ? available + kStreamPiece : ecmSize;
    if (!ecmStep(available, false, progress)) break;
  }
}

void BlockStreamState::finish(uint32_t ecmSize, uint32_t& rawSize, BlockStreamDecoder::Progress& progress) {
  ecmStep(ecmSize, true, progress);
  // Status 0 alone is not enough: bytes left over after the ECM stream's end are a failure too.
  if (ecmDecoder.status() != 0 || ecmDecoder.consumed() != ecmSize) ecmFailed();
  rawSize = ecmDecoder.produced();
}

}  // namespace kestrum
