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

#include "../codec/SectorFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/ChdSource.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

// Track 1: 60 Mode 2 sectors and 5 Mode 1 sectors; track 2: audio with a 10-frame pregap
// stored in the file (INDEX 00); track 3: audio after a PREGAP that is not in the file;
// track 4: 7 Mode 2 sectors (a length that is not a multiple of 4).
struct ChdDisc {
  TempDir dir;
  std::string cue = dir.file("disc.cue");
  std::string bin = dir.file("disc.bin");
  Bytes raw;

  ChdDisc() {
    uint32_t lba = 0;
    for (; lba < 60; ++lba) append(raw, mode2Sector(lba + 150, lba, lba % 3 == 2));
    for (; lba < 65; ++lba) append(raw, mode1Sector(lba + 150, lba));
    for (; lba < 65 + 10 + 30 + 23; ++lba) append(raw, noise(kSectorSize, 1000 + lba));
    for (uint32_t i = 0; i < 7; ++i, ++lba) append(raw, mode2Sector(lba + 150, lba, false));
    writeFile(bin, raw);
    writeFile(cue,
              "FILE \"disc.bin\" BINARY\n"
              "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    INDEX 00 00:00:65\n    INDEX 01 00:01:00\n"
              "  TRACK 03 AUDIO\n    PREGAP 00:00:20\n    INDEX 01 00:01:30\n"
              "  TRACK 04 MODE2/2352\n    INDEX 01 00:01:53\n");
  }

  // chdman createcd with the codec option (empty: chdman's default mix).
  std::string makeChd(const std::string& codec) {
    const std::string out = dir.file("disc-" + (codec.empty() ? std::string("default") : codec) + ".chd");
    const std::string command = "chdman createcd -f -i '" + cue + "' -o '" + out + "'" +
                                (codec.empty() ? "" : " -c " + codec) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    return out;
  }
};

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
  const std::string good = disc.makeChd("cdzl");
  ASSERT_FALSE(good.empty());
  Bytes file = readFile(good);
  const chd::HunkEntry first = ChdFile(good).hunkMap().front();
  ASSERT_EQ(first.kind, chd::HunkKind::codec0);
  for (size_t i = 0; i < 16; ++i) file[first.offset + first.length / 2 + i] ^= 0xFF;
  const std::string name = disc.dir.file("hunk.chd");
  writeFile(name, file);
  ChdSource source(name);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string error = readError(source, 0, 1);
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_NE(error.find("hunk 0"), std::string::npos) << error;
    EXPECT_EQ(readSectors(source, 8, 8), sectorsOf(disc.raw, 8, 8));
  }
}

// chdman here cannot make a CHD with subchannel data, so an uncompressed CHD is given some:
// its track's SUBTYPE is rewritten in place and each frame's 96 subchannel bytes are filled.
TEST(ChdSource, SubchannelDataStoredInTheChdIsServedAsChannelsPToW) {
  for (const bool interleaved : {false, true}) {
    SCOPED_TRACE(interleaved ? "RW_RAW" : "RW");
    ChdDisc disc;
    writeFile(disc.cue, "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const std::string chd = disc.makeChd("none");
    ASSERT_FALSE(chd.empty());
    Bytes file = readFile(chd);
    const std::string text(file.begin(), file.end());
    const size_t at = text.find("TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE");
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find('\0', at);
    std::string replacement = std::string("TRACK:1 TYPE:MODE2_RAW SUBTYPE:") + (interleaved ? "RW_RAW" : "RW") +
                              " FRAMES:" + std::to_string(disc.raw.size() / kSectorSize) + " PREGAP:0 PGTYPE:MODE1";
    ASSERT_LE(replacement.size(), end - at);
    replacement.resize(end - at, ' ');
    std::copy(replacement.begin(), replacement.end(), file.begin() + static_cast<long>(at));
    // Channel c of frame f holds bytes 16 f + c + k (k = 0..11), written interleaved for RW_RAW.
    const auto cooked = [](uint32_t f) {
      Bytes sub(96);
      for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t k = 0; k < 12; ++k) sub[c * 12 + k] = static_cast<uint8_t>(16 * f + c + k);
      return sub;
    };
    const ChdFile plain(chd);
    const uint32_t frames = static_cast<uint32_t>(disc.raw.size() / kSectorSize);
    for (uint32_t f = 0; f < frames; ++f) {
      const chd::HunkEntry& hunk = plain.hunkMap()[f / plain.framesPerHunk()];
      uint8_t* sub = file.data() + hunk.offset + (f % plain.framesPerHunk()) * chd::kFrameBytes + kSectorSize;
      const Bytes want = cooked(f);
      if (!interleaved) {
        std::copy(want.begin(), want.end(), sub);
        continue;
      }
      for (uint32_t i = 0; i < 96; ++i) {
        sub[i] = 0;
        for (uint32_t c = 0; c < 8; ++c)
          if (want[c * 12 + i / 8] & (0x80u >> (i % 8))) sub[i] |= static_cast<uint8_t>(0x80u >> c);
      }
    }
    writeFile(chd, file);
    ChdSource source(chd);
    ASSERT_TRUE(source.hasSubchannel());
    for (uint32_t f : {0u, 1u, 9u, frames - 1}) {
      Bytes sub(96, 0xEE);
      source.readSubchannel(f, sub.data());
      EXPECT_EQ(sub, cooked(f)) << "frame " << f;
      EXPECT_EQ(readSectors(source, f, 1), sectorsOf(disc.raw, f, 1)) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace kestrum::test
