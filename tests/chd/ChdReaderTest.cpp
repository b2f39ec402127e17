// CHD images made here by chdman from a small disc with data and audio tracks and both kinds
// of pregap: every sector read through the reader equals the raw disc, and the track list
// equals the cue sheet's; damaged files fail with a message that names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/SectorFixtures.h"
#include "support/ContainerFixtures.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "platform/Settings.h"
#include "subchannel/SubchannelData.h"
#include "support/Fixtures.h"
#include "chd/ChdFile.h"
#include "support/OpenImage.h"
#include "support/ChdDisc.h"
#include "support/HandMadeChd.h"
#include "chd/ChdCrc16.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {


std::string errorText(const std::string& name) {
  try {
    openImage(name);
  } catch (const Exception& e) {
    return e.summary();
  }
  return "(opened)";
}

class ChdCodecTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ChdCodecTest, EverySectorAndTheTrackListEqualTheRawDisc) {
  ChdDisc disc;
  const std::string chd = disc.makeChd(GetParam());
  ASSERT_FALSE(chd.empty()) << "chdman createcd failed";
  OpenedImage image = openImage(chd);
  const OpenedImage sheet = openImage(disc.cue);
  EXPECT_EQ(describe(image.tracks), describe(sheet.tracks));
  EXPECT_EQ(image.extension, ".chd");
  const uint32_t sectors = static_cast<uint32_t>(disc.raw.size() / kSectorSize);
  ASSERT_EQ(image.reader->length.getAbsoluteFrame(), kLeadInFrames + sectors);
  // Forward, then backward so that every window is entered at other places too.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < sectors; ++i) {
      const uint32_t s = pass == 0 ? i : sectors - 1 - i;
      image.reader->seek(CDTime::fromFrames(kLeadInFrames + s));
      ASSERT_EQ(0, std::memcmp(image.reader->getBuffer(), disc.raw.data() + size_t{s} * kSectorSize, kSectorSize))
          << "sector " << s << " pass " << pass;
    }
  }
  EXPECT_FALSE(image.reader->hasSubchannel());
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdCodecTest, ::testing::Values("cdlz", "cdzl", "cdfl", "none", ""));

// Damage made to a good file, and what the error must say besides the file's name.
struct Damage {
  const char* what;
  void (*apply)(Bytes& file);
  const char* expected;
};

uint64_t be64At(const Bytes& f, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v = (v << 8) | f[at + i];
  return v;
}

TEST(ChdReaderTest, DamagedFilesFailWithTheirNameAndNeverReadOutside) {
  ChdDisc disc;
  const std::string good = disc.makeChd("cdlz,cdzl,cdfl");
  ASSERT_FALSE(good.empty());
  const Bytes original = readFile(good);
  const Damage cases[] = {
      {"empty", [](Bytes& f) { f.clear(); }, "not a CHD file"},
      {"truncated header", [](Bytes& f) { f.resize(60); }, "damaged"},
      {"version 4", [](Bytes& f) { f[15] = 4; }, "version 4"},
      {"unknown codec", [](Bytes& f) { std::memcpy(&f[16], "avhu", 4); }, "'avhu'"},
      {"parent", [](Bytes& f) { f[110] = 1; }, "parent"},
      {"map damaged", [](Bytes& f) { f[be64At(f, 40) + 20] ^= 0x5A; }, "map"},
      {"map offset past the end", [](Bytes& f) { f[40] = 0x7F; }, "map offset"},
      {"truncated", [](Bytes& f) { f.resize(f.size() / 2); }, "CHD"},
      {"metadata missing", [](Bytes& f) { std::memset(&f[48], 0, 8); }, "no CD track list"},
      {"metadata chain loops", [](Bytes& f) { std::memcpy(&f[be64At(f, 48) + 8], &f[48], 8); }, "track 1 where track 2"},
      {"metadata runs past the end", [](Bytes& f) { std::memset(&f[be64At(f, 48) + 5], 0xFF, 3); }, "metadata runs past the end"},
  };
  for (const auto& c : cases) {
    Bytes damaged = original;
    c.apply(damaged);
    const std::string name = disc.dir.file(std::string(c.what) + ".chd");
    writeFile(name, damaged);
    const std::string text = errorText(name);
    EXPECT_NE(text.find(name), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
  }
}

TEST(ChdReaderTest, DamagedHunkFailsOnReadNamingTheHunk) {
  ChdDisc disc;
  const std::string name = damagedHunkChd(disc);
  ASSERT_FALSE(name.empty());
  OpenedImage image = openImage(name);
  try {
    image.reader->seek(CDTime::fromFrames(kLeadInFrames));
    FAIL() << "a damaged hunk was served";
  } catch (const Exception& e) {
    EXPECT_NE(e.summary().find(name), std::string::npos) << e.summary();
    EXPECT_NE(e.summary().find("hunk 0"), std::string::npos) << e.summary();
  }
}

// The hunk CRC-16 (taken eight bytes a step) is CRC-16/CCITT-FALSE at every length, and it is
// checked on every hunk: a stored hunk, which no codec judges, with one byte changed is an
// error naming it, its neighbour still read.
TEST(ChdReaderTest, EveryHunkIsCheckedByItsCrc) {
  const auto bitwise = [](const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
      crc = static_cast<uint16_t>(crc ^ data[i] << 8);
      for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
  };
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  for (size_t from : {0u, 3u})
    for (size_t size = 0; size + from <= bytes.size(); ++size)
      ASSERT_EQ(chd::crc16(bytes.data() + from, size), bitwise(bytes.data() + from, size)) << from << " " << size;
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(chd::crc16(check, sizeof check), 0x29B1);

  HandMadeChd chd;
  chd.tracks = {dataTrackText(1, 16)};
  for (uint32_t seed : {1u, 2u}) {
    HandMadeChd::Hunk hunk;
    hunk.bytes.resize(chd.hunkBytes);
    for (size_t i = 0; i < hunk.bytes.size(); ++i) hunk.bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
    chd.hunks.push_back(hunk);
  }
  std::vector<uint8_t> file = chd.bytes();
  const auto second = std::search(file.begin(), file.end(), chd.hunks[1].bytes.begin(), chd.hunks[1].bytes.end());
  ASSERT_NE(second, file.end());
  second[5000] ^= 0x01;
  TempDir dir;
  const std::string name = dir.file("crc.chd");
  writeFile(name, file);
  ChdFile opened(name);
  EXPECT_EQ(std::memcmp(opened.frame(0), chd.hunks[0].bytes.data(), 2448), 0);
  try {
    opened.frame(8);
    FAIL() << "a hunk whose CRC is wrong was served";
  } catch (const Exception& e) {
    EXPECT_NE(e.summary().find("hunk 1"), std::string::npos) << e.summary();
  }
}

// An uncompressed CHD given subchannel data (RW and RW_RAW) serves it through the disc's
// subchannel source, deinterleaved.
TEST(ChdReaderTest, SubchannelDataStoredInTheChdIsServedDeinterleaved) {
  for (const bool raw : {false, true}) {
    ChdDisc disc;
    const std::string chd = storedSubchannelChd(disc, raw);
    ASSERT_FALSE(chd.empty());
    const uint32_t frames = static_cast<uint32_t>(disc.raw.size() / kSectorSize);
    std::unique_ptr<Disc> image = Disc::open(chd, DriveSettings{});
    ASSERT_TRUE(image->hasSubchannel());
    std::unique_ptr<SubchannelData> source =
        SubchannelData::create(true, chd.substr(0, chd.size() - 4), image->tracks(), image.get());
    Bytes sector(kSectorSize);
    for (uint32_t f : {0u, 1u, 9u, frames - 1}) {
      image->read(CDTime::fromFrames(kLeadInFrames + f), sector.data());
      source->seek(CDTime::fromFrames(kLeadInFrames + f));
      EXPECT_TRUE(Bytes(source->getBuffer(), source->getBuffer() + 96) == cookedSubchannel(f)) << "frame " << f << " raw " << raw;
      EXPECT_EQ(0, std::memcmp(sector.data(), disc.raw.data() + size_t{f} * kSectorSize, kSectorSize));
    }
  }
}

TEST(ChdReaderTest, DecompressWritesTheTracksChdmanExtracts) {
  ChdDisc disc;
  const std::string chd = disc.makeChd("");
  ASSERT_FALSE(chd.empty());
  const std::string chdman = "chdman extractcd -f -i '" + chd + "' -o '" + disc.dir.file("x.cue") + "' -ob '" +
                             disc.dir.file("x.bin") + "' >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(chdman.c_str()));
  ASSERT_EQ(0, std::system((std::string(KESTRUM_TOOL) + " decompress '" + chd + "' >/dev/null").c_str()));
  const std::string base = chd.substr(0, chd.size() - 4);
  Bytes joined;
  for (int t = 1; t <= 4; ++t) append(joined, readFile(base + " (Track " + std::to_string(t) + ").bin"));
  EXPECT_TRUE(joined == readFile(disc.dir.file("x.bin")));
  EXPECT_TRUE(joined == disc.raw);
  // The written sheet describes the same disc as the one the CHD was made from.
  EXPECT_EQ(describe(openImage(base + ".cue").tracks), describe(openImage(disc.cue).tracks));
  // A second run finds the work done and replaces nothing, unless --force; a file that is not
  // the one the CHD gives is kept; a temporary a killed run left goes.
  EXPECT_EQ(commandOutput(std::string(KESTRUM_TOOL) + " decompress '" + chd + "' 2>&1; echo $?"),
            chd + ": " + base + ".cue exists already, skipped (--force writes it again)\n0\n");
  writeFile(base + " (Track 2).bin", std::string("older"));
  EXPECT_EQ(commandOutput(std::string(KESTRUM_TOOL) + " decompress '" + chd + "' 2>&1"),
            "kestrum: " + chd + ": " + base + ".cue exists already; it is kept (--force replaces it)\n");
  writeFile(base + " (Track 2).bin.kestrum-AbC123", std::string("stale"));
  ASSERT_EQ(0, std::system((std::string(KESTRUM_TOOL) + " decompress --force '" + chd + "' >/dev/null").c_str()));
  Bytes rewritten;
  for (int t = 1; t <= 4; ++t) append(rewritten, readFile(base + " (Track " + std::to_string(t) + ").bin"));
  EXPECT_TRUE(rewritten == disc.raw);
  for (const auto& file : listFolder(disc.dir.path())) EXPECT_EQ(file.find(".kestrum-"), std::string::npos) << file;
  // kestrum hash gives each track the hashes of the file decompress writes for it, and the
  // sheet those of the sheet it writes.
  const std::string fromFiles = commandOutput(std::string(KESTRUM_TOOL) + " hash '" + base + ".cue'");
  std::string fromChd = commandOutput(std::string(KESTRUM_TOOL) + " hash '" + chd + "'");
  const std::string from = "  (from " + chd + ")";
  for (size_t at; (at = fromChd.find(from)) != std::string::npos;) fromChd.erase(at, from.size());
  EXPECT_EQ(std::count(fromFiles.begin(), fromFiles.end(), '\n'), 5);
  EXPECT_EQ(fromChd, fromFiles);
}

}  // namespace
}  // namespace kestrum::test
