// CHD images made by chdman from a small disc with data and audio tracks and both kinds of
// pregap: every sector read through the source equals the raw disc, the tracks it stores are
// where the cue sheet puts them, and subchannel data stored in it is served as channels P to W.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/SectorFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/ChdSource.h"
#include "support/ChdDisc.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {


class ChdSourceCodecTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ChdSourceCodecTest, EverySectorAndTheStoredTracksEqualTheRawDisc) {
  ChdDisc disc;
  const std::string chd = disc.makeChd(GetParam());
  ASSERT_FALSE(chd.empty()) << "chdman createcd failed";
  ChdSource source(chd);
  EXPECT_EQ(source.fileName(), chd);
  EXPECT_EQ(source.runLength(), 8u);  // chdman's hunks of CDs: 8 frames
  ASSERT_EQ(source.sectorCount(), disc.raw.size() / kSectorSize);
  for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{1}, {8}, {3, 11}, {500}}) {
    EXPECT_EQ(firstWrongSector(source, disc.raw, runs), -1);
  }
  int64_t wrong[2] = {0, 0};
  std::thread other([&] { wrong[1] = firstWrongSector(source, disc.raw, {5, 1}); });
  wrong[0] = firstWrongSector(source, disc.raw, {7, 2});
  other.join();
  EXPECT_EQ(wrong[0], -1);
  EXPECT_EQ(wrong[1], -1);

  const std::vector<StoredTrack> tracks = source.storedTracks();
  ASSERT_EQ(tracks.size(), 4u);
  const StoredTrack expected[] = {{1, 0, 0, false}, {2, 65, 75, true}, {3, 105, 105, true}, {4, 128, 128, false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tracks[i].number, expected[i].number) << i;
    EXPECT_EQ(tracks[i].firstSector, expected[i].firstSector) << i;
    EXPECT_EQ(tracks[i].index1, expected[i].index1) << i;
    EXPECT_EQ(tracks[i].audio, expected[i].audio) << i;
  }
  EXPECT_FALSE(source.hasSubchannel());
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdSourceCodecTest, ::testing::Values("cdlz", "cdzl", "cdfl", "none", ""));

TEST(ChdSource, ADamagedHunkFailsOnEveryReadNamingTheFileAndTheHunk) {
  ChdDisc disc;
  const std::string name = damagedHunkChd(disc);
  ASSERT_FALSE(name.empty());
  ChdSource source(name);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string error = readError(source, 0, 1);
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find("hunk 0"), std::string::npos) << error;
    EXPECT_EQ(readSectors(source, 8, 8), sectorsOf(disc.raw, 8, 8));
  }
}

// An uncompressed CHD given subchannel data (RW and RW_RAW) serves it as channels P to W.
TEST(ChdSource, SubchannelDataStoredInTheChdIsServedAsChannelsPToW) {
  for (const bool interleaved : {false, true}) {
    SCOPED_TRACE(interleaved ? "RW_RAW" : "RW");
    ChdDisc disc;
    const std::string chd = storedSubchannelChd(disc, interleaved);
    ASSERT_FALSE(chd.empty());
    const uint32_t frames = static_cast<uint32_t>(disc.raw.size() / kSectorSize);
    ChdSource source(chd);
    ASSERT_TRUE(source.hasSubchannel());
    for (uint32_t f : {0u, 1u, 9u, frames - 1}) {
      Bytes sub(96, 0xEE);
      source.readSubchannel(f, sub.data());
      EXPECT_EQ(sub, cookedSubchannel(f)) << "frame " << f;
      EXPECT_EQ(readSectors(source, f, 1), sectorsOf(disc.raw, f, 1)) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace kestrum::test
