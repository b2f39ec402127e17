// Reading a CHD allocates nothing once it is open: the codecs' state (LZMA's tables, zlib's,
// FLAC's and zstd's decoders) is made with the file and serves every hunk, and a hunk restores
// into the hunks the reader keeps (libFLAC's frame buffers are set up at its first frame: a
// hunk of each track is read first). Every operator new and every malloc, calloc and realloc
// (the C libraries' own) on the calling thread is counted while the reads (on, with jumps,
// and the stored subchannel) run.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ChdDisc.h"
#include "drive/Disc.h"
#include "support/CountedAllocations.h"

namespace {
thread_local bool countingMallocs = false;
long mallocs = 0;
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
  if (countingMallocs) ++mallocs;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (countingMallocs) ++mallocs;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  if (countingMallocs) ++mallocs;
  return __libc_realloc(p, size);
}
}

namespace kestrum::test {
namespace {

long allocationsOfReading(const std::string& chd, bool subchannel) {
  DriveSettings settings;
  settings.readAhead = false;  // every read on this thread, where allocations are counted
  std::unique_ptr<Disc> disc = Disc::open(chd, settings);
  std::vector<uint8_t> sector(kSectorSize), sub(96);
  const uint32_t sectors = disc->drive().sectorCount();
  // Warm: a hunk of each track (libFLAC sets its buffers up at its first frame).
  for (size_t n = 1; n < disc->tracks().size(); ++n) {
    disc->read(disc->tracks()[n].start < CDTime::fromFrames(kLeadInFrames) ? CDTime::fromFrames(kLeadInFrames)
                                                                              : disc->tracks()[n].start,
               sector.data());
  }
  std::mt19937 random(3);
  mallocs = 0;
  countingMallocs = true;
  CountedAllocations counted;
  for (int pass = 0; pass < 3; ++pass) {
    for (uint32_t s = 0; s < sectors; s += (pass == 0 ? 1 : 1 + random() % 13)) {
      const CDTime t = CDTime::fromFrames(kLeadInFrames + s);
      disc->read(t, sector.data());
      if (subchannel) disc->readSubchannel(t, sub.data());
    }
  }
  const long news = counted.stop();
  countingMallocs = false;
  return news + mallocs;
}

TEST(ChdAllocation, ReadingAllocatesNothingForEveryCodec) {
  ChdDisc disc;
  for (const char* codec : {"cdlz", "cdzl", "cdfl", ""}) {
    SCOPED_TRACE(*codec ? codec : "chdman's default mix");
    const std::string chd = disc.makeChd(codec);
    ASSERT_FALSE(chd.empty()) << "chdman createcd failed";
    EXPECT_EQ(allocationsOfReading(chd, false), 0);
  }
  const std::string withSubchannel = storedSubchannelChd(disc, true);
  ASSERT_FALSE(withSubchannel.empty());
  EXPECT_EQ(allocationsOfReading(withSubchannel, true), 0);
}

}  // namespace
}  // namespace kestrum::test
