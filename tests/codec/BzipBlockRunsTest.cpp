// A bzip2 stream of several blocks cut into runs: each run restores to its own part of the
// data, and a stream that does not split cleanly is left to be restored whole.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>
#include <utility>

#include "support/SectorFixtures.h"
#include "codec/BzipBlockRuns.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

Bytes bzip(const Bytes& data, int level = 1) {
  Bytes out(data.size() + data.size() / 50 + 1024);
  auto size = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                     const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                     static_cast<unsigned>(data.size()), level, 0, 30),
            BZ_OK);
  out.resize(size);
  return out;
}

// Restores the stream of blocks [first, last) of runs; empty when it does not restore.
Bytes restoreRun(const BzipBlockRuns& runs, uint32_t first, uint32_t last) {
  Bytes stream;
  const uint32_t size = runs.build(first, last, stream);
  Bytes out(600000);
  uint32_t produced = 0;
  blockcodec::Arena arena;
  if (!restoreBzipStream(stream.data(), size, out.data(), static_cast<uint32_t>(out.size()), produced, arena))
    return {};
  out.resize(produced);
  return out;
}

}  // namespace

TEST(BzipBlockRuns, EachRunRestoresItsOwnPartOfTheData) {
  // Noise has no runs for bzip2's first step to shorten: blocks of 99,981 bytes at level 1.
  const Bytes data = noise(350000, 7);
  const Bytes stream = bzip(data);
  BzipBlockRuns runs;
  ASSERT_TRUE(runs.find(stream.data(), static_cast<uint32_t>(stream.size())));
  ASSERT_EQ(runs.blocks(), 4u);
  EXPECT_EQ(runs.middle(), 2u) << "two whole blocks before, one and a half after";
  for (uint32_t middle = 1; middle < runs.blocks(); ++middle) {
    SCOPED_TRACE(middle);
    Bytes joined = restoreRun(runs, 0, middle);
    const Bytes back = restoreRun(runs, middle, runs.blocks());
    ASSERT_FALSE(joined.empty());
    ASSERT_FALSE(back.empty());
    joined.insert(joined.end(), back.begin(), back.end());
    EXPECT_TRUE(joined == data);
  }
  EXPECT_TRUE(restoreRun(runs, 1, 2) == Bytes(data.begin() + 99981, data.begin() + 2 * 99981));
}

TEST(BzipBlockRuns, StreamsThatDoNotSplitCleanlyAreLeftWhole) {
  const Bytes data = noise(250000, 9);
  const Bytes stream = bzip(data);
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.push_back({"one block", bzip(noise(50000, 3))});
  Bytes trailing = stream;
  trailing.push_back(0);
  cases.push_back({"a byte after the end", trailing});
  cases.push_back({"cut short", Bytes(stream.begin(), stream.end() - 1)});
  Bytes crc = stream;
  crc[crc.size() - 2] ^= 0x10;  // inside the combined CRC, whatever the padding
  cases.push_back({"combined CRC changed", crc});
  Bytes twoStreams = stream;
  twoStreams.insert(twoStreams.end(), stream.begin(), stream.end());
  cases.push_back({"two streams", twoStreams});
  Bytes noHeader = stream;
  noHeader[3] = '0';
  cases.push_back({"block size digit 0", noHeader});
  Bytes late = stream;
  late.insert(late.begin() + 4, 0);  // the first block no longer right after the header
  cases.push_back({"a byte before the first block", late});
  cases.push_back({"noise", noise(5000, 4)});
  cases.push_back({"nothing", {}});
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    BzipBlockRuns runs;
    EXPECT_FALSE(runs.find(bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  BzipBlockRuns runs;
  EXPECT_TRUE(runs.find(stream.data(), static_cast<uint32_t>(stream.size()))) << "the intact stream splits";
}
