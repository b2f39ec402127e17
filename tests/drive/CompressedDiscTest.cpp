// Discs whose sheet names files that lie beside it compressed: a Redump-style disc (one file
// per track, the audio files beginning with their 2-second pregap) compressed file by file
// into a mix of formats and raw files reads, and plays, like the raw disc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <cstring>
#include <memory>

#include "support/AudioDisc.h"
#include "support/ContainerFixtures.h"
#include "audio/PlayCDDAData.h"
#include "drive/Disc.h"
#include "base/Exception.h"
#include "tool/TrackTool.h"
#include "formats/CompressedTrackSource.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

struct DiscFileLayout {
  const char* name;
  uint32_t firstFrame;  // disc frame of the file's first sector
  uint32_t frames;
  uint32_t pregap;  // INDEX 00 at 0 and INDEX 01 here (0: INDEX 01 at 0 only)
};

// Data 150..449; audio tracks 2, 3 and 4 start at 600, 950 and 1300; the disc ends at 1500.
// 350-sector files end inside a block of every format.
const DiscFileLayout kLayout[] = {
    {"Game (Track 1).bin", 150, 300, 0},
    {"Game (Track 2).bin", 450, 350, 150},
    {"Game (Track 3).bin", 800, 350, 150},
    {"Game (Track 4).bin", 1150, 350, 150},
};
constexpr uint32_t kEnd = 1500;

std::string sheetFor(bool upperCase) {
  std::string sheet;
  for (size_t i = 0; i < 4; ++i) {
    std::string name = kLayout[i].name;
    if (upperCase) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    sheet += "FILE \"" + name + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) +
             (i == 0 ? " MODE2/2352\n" : " AUDIO\n");
    if (kLayout[i].pregap) sheet += "    INDEX 00 00:00:00\n";
    sheet += "    INDEX 01 " + CDTime::fromFrames(kLayout[i].pregap).msfText() + "\n";
  }
  return sheet;
}

// Writes the raw disc into folder (files and Game.cue).
void writeRawDisc(const std::string& folder) {
  for (const auto& f : kLayout) {
    std::vector<uint8_t> bytes;
    for (uint32_t frame = f.firstFrame; frame < f.firstFrame + f.frames; ++frame) {
      const auto s = sectorOf(frame);
      bytes.insert(bytes.end(), s.begin(), s.end());
    }
    writeFile(folder + "/" + f.name, bytes);
  }
  writeFile(folder + "/Game.cue", sheetFor(false));
}

// Compresses a raw file into target + extension with the tool's driver and its index naming.
void compressInto(const std::string& raw, const std::string& target, const std::string& extension) {
  const std::string data = target + extension;
  ASSERT_EQ(compressTrack(std::make_unique<RawFileSource>(raw), *findCompressedFormat(extension), data, indexNameFor(data)).status,
            TrackToolStatus::done);
}

// The raw disc in raw/, and in mix/ the same disc with each file in the format given ("" raw).
class CompressedDisc : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
    writeRawDisc(raw);
  }
  void writeMix(const std::vector<std::string>& formats, bool upperCaseSheet = false) {
    ::mkdir(mix.c_str(), 0755);
    for (size_t i = 0; i < 4; ++i) {
      const std::string from = raw + "/" + kLayout[i].name;
      const std::string to = mix + "/" + kLayout[i].name;
      if (formats[i].empty()) {
        writeFile(to, readFile(from));
      } else {
        compressInto(from, to, formats[i]);
      }
    }
    writeFile(mix + "/Game.cue", sheetFor(upperCaseSheet));
  }
  void expectSameDisc(const std::string& sheet, uint32_t cacheSectors = 0) {
    auto expected = openImage(raw + "/Game.cue");
    auto actual = openImage(sheet, cacheSectors);
    ASSERT_EQ(describe(actual.tracks), describe(expected.tracks));
    ASSERT_EQ(actual.reader->length, CDTime::fromFrames(kEnd));
    for (uint32_t frame = 150; frame < kEnd; ++frame) {
      expected.reader->seek(CDTime::fromFrames(frame));
      actual.reader->seek(CDTime::fromFrames(frame));
      ASSERT_EQ(std::memcmp(actual.reader->getBuffer(), expected.reader->getBuffer(), kSectorSize), 0)
          << "frame " << frame;
    }
    // Backwards across the file boundaries too.
    for (uint32_t frame : {1150u, 1149u, 800u, 799u, 450u, 449u, 150u}) {
      actual.reader->seek(CDTime::fromFrames(frame));
      ASSERT_EQ(std::memcmp(actual.reader->getBuffer(), sectorOf(frame).data(), kSectorSize), 0) << frame;
    }
  }

  TempDir dir;
  std::string raw = dir.file("raw");
  std::string mix = dir.file("mix");
  std::string capture = dir.file("out.raw");

 public:
  CompressedDisc() {
    ::mkdir(raw.c_str(), 0755);
    ::mkdir(mix.c_str(), 0755);
  }
};

// Together the two mixes hold every format and a raw file; the second sheet names its files in
// another letter case than the files on disk.
const std::vector<std::string> kMixes[] = {
    {".ebz", ".elzma", "", ".ez"},
    {"", ".secm", ".elzo", ".ebz"},
};

TEST_F(CompressedDisc, MixOfFormatsReadsLikeTheRawDisc) {
  for (size_t m = 0; m < 2; ++m) {
    SCOPED_TRACE("mix " + std::to_string(m));
    mix = dir.file("mix" + std::to_string(m));
    writeMix(kMixes[m], m == 1);
    expectSameDisc(mix + "/Game.cue");
    auto disc = openImage(mix + "/Game.cue");
    // Each file counts for its real sectors, not for whole blocks.
    ASSERT_EQ(disc.reader->files().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const auto& part = disc.reader->files()[i];
      EXPECT_EQ(part.start, uint64_t{kLayout[i].firstFrame - 150} * kSectorSize);
      EXPECT_EQ(part.size, uint64_t{kLayout[i].frames} * kSectorSize);
      EXPECT_EQ(part.name, mix + "/" + kLayout[i].name + kMixes[m][i]);
    }
    // With a sector cache beside the runs, sectors read again come from it.
    expectSameDisc(mix + "/Game.cue", 100);
  }
}

TEST_F(CompressedDisc, PlaysItsCDAudioThroughTheOpenDisc) {
  useDiskDriver(capture);
  writeMix(kMixes[1]);
  std::unique_ptr<Disc> disc = Disc::open(mix + "/Game.cue", DriveSettings{});
  PlayCDDAData player(*disc, "", "repeatAll");
  player.waitForLateRuns(true);  // the disk driver runs 53 times faster than time
  player.open();
  // From track 2's start over both later files' pregaps to the end of the disc.
  ASSERT_EQ(player.play(CDTime::fromFrames(600)), 0);
  const auto expected = expectedAudio({{600, kEnd - 1}});
  ASSERT_TRUE(waitForAudio(capture, expected.size()));
  player.stop();
  const auto played = capturedAudio(capture);
  ASSERT_GE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
}

TEST_F(CompressedDisc, CloneCDImageCompressed) {
  std::vector<uint8_t> image;
  for (uint32_t frame = 150; frame < kEnd; ++frame) {
    const auto s = sectorOf(frame);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(raw + "/disc.img", image);
  const std::string control = "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=300\n"
                              "INDEX 1=450\n[TRACK 3]\nMODE=0\nINDEX 1=800\n";
  writeFile(raw + "/disc.ccd", control);
  writeFile(mix + "/disc.ccd", control);
  compressInto(raw + "/disc.img", mix + "/disc.img", ".elzma");
  auto expected = openImage(raw + "/disc.ccd");
  auto actual = openImage(mix + "/disc.ccd");
  ASSERT_EQ(describe(actual.tracks), describe(expected.tracks));
  ASSERT_EQ(actual.reader->length, expected.reader->length);
  for (uint32_t frame = 150; frame < kEnd; frame += 7) {
    actual.reader->seek(CDTime::fromFrames(frame));
    ASSERT_EQ(std::memcmp(actual.reader->getBuffer(), sectorOf(frame).data(), kSectorSize), 0) << frame;
  }
}

TEST_F(CompressedDisc, TwoFormatsOfOneTrackSitSideBySide) {
  const std::string track = raw + "/Game (Track 2).bin";
  compressInto(track, track, ".ez");
  compressInto(track, track, ".ebz");
  EXPECT_TRUE(fileExists(track + ".ez.index"));
  EXPECT_TRUE(fileExists(track + ".ebz.index"));
  EXPECT_FALSE(fileExists(raw + "/Game (Track 2).track"));
  for (const char* extension : {".ez", ".ebz"}) {
    SCOPED_TRACE(extension);
    CompressedTrackSource reader(track + extension, *findCompressedFormat(extension));
    EXPECT_EQ(reader.indexFileName(), track + extension + ".index");
    ASSERT_EQ(reader.sectorCount(), 350u);
    std::vector<uint8_t> sectors(size_t{350} * kSectorSize);
    reader.read(0, 350, sectors.data());
    for (uint32_t s = 0; s < 350; ++s) {
      ASSERT_EQ(std::memcmp(sectors.data() + size_t{s} * kSectorSize, sectorOf(450 + s).data(), kSectorSize), 0) << s;
    }
  }
  // Without the raw file the sheet takes the first copy in the lookup order (.ez).
  ::unlink(track.c_str());
  auto disc = openImage(raw + "/Game.cue");
  EXPECT_EQ(disc.reader->files()[1].name, track + ".ez");
  expectSameDisc(raw + "/Game.cue");
}

TEST_F(CompressedDisc, OldTrackIndexStillRead) {
  // The older naming: Game (Track 3).bin.secm with Game (Track 3).bin.track.
  writeMix({"", "", "", ""});
  const std::string track = mix + "/Game (Track 3).bin";
  ASSERT_EQ(compressFileWithTrackIndex(track, ".secm").status, TrackToolStatus::done);
  ASSERT_TRUE(fileExists(track + ".track"));
  ::unlink(track.c_str());
  expectSameDisc(mix + "/Game.cue");
}

TEST_F(CompressedDisc, BadFilesGiveClearErrors) {
  writeMix({".ez", "", "", ".elzo"});
  const std::string track2 = mix + "/Game (Track 2).bin";
  ::unlink(track2.c_str());
  try {
    openImage(mix + "/Game.cue");
    FAIL() << "opened a disc with a missing file";
  } catch (const Exception& e) {
    ASSERT_GE(e.messages.size(), 4u);
    EXPECT_EQ(e.messages[0], "Cannot open file: Game (Track 2).bin");
    EXPECT_EQ(e.messages[1], "No such file or directory");
    EXPECT_EQ(e.messages[2], "It is named in the cue sheet " + mix + "/Game.cue");
    EXPECT_EQ(e.messages[3],
              "Also looked for Game (Track 2).bin.ez, Game (Track 2).bin.ebz, Game (Track 2).bin.elzma, "
              "Game (Track 2).bin.elzo, Game (Track 2).bin.secm");
  }
  writeFile(track2, readFile(raw + "/Game (Track 2).bin"));

  // A copy without its index is still chosen, and the error names the index.
  const std::string track4 = mix + "/Game (Track 4).bin.elzo";
  ::rename((track4 + ".index").c_str(), (track4 + ".lost").c_str());
  try {
    openImage(mix + "/Game.cue");
    FAIL() << "opened a copy without an index";
  } catch (const Exception& e) {
    EXPECT_EQ(e.messages[0], "Cannot open file: " + mix + "/Game (Track 4).bin.track");
    EXPECT_EQ(e.messages[1], "No such file or directory");
    EXPECT_EQ(e.messages[2], "Also looked for the index " + track4 + ".index");
  }
  ::rename((track4 + ".lost").c_str(), (track4 + ".index").c_str());

  // A damaged index fails at open; a damaged block at the read of that block, and the reader
  // goes on serving the other files.
  auto index = readIndex(track4 + ".index");
  auto damaged = index;
  damaged[1] = damaged.back() + 10;
  writeIndex(track4 + ".index", damaged);
  try {
    openImage(mix + "/Game.cue");
    FAIL() << "opened a damaged index";
  } catch (const Exception& e) {
    EXPECT_EQ(e.messages[0], "Damaged index file: " + track4 + ".index");
  }
  writeIndex(track4 + ".index", index);
  auto data = readFile(track4);
  for (uint32_t i = index[0]; i < index[1]; ++i) data[i] = 0x5A;
  writeFile(track4, data);
  auto disc = openImage(mix + "/Game.cue");  // the last block is read at open: still whole
  EXPECT_THROW(disc.reader->seek(CDTime::fromFrames(1150)), Exception);
  disc.reader->seek(CDTime::fromFrames(450));
  EXPECT_EQ(std::memcmp(disc.reader->getBuffer(), sectorOf(450).data(), kSectorSize), 0);
}

TEST_F(CompressedDisc, CompressedTrackByItsOwnNameKeepsItsSheet) {
  // game.bin.ebz opened by name, with game.cue (naming game.bin) beside it.
  std::vector<uint8_t> image;
  for (uint32_t frame = 150; frame < 800; ++frame) {
    const auto s = sectorOf(frame);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(mix + "/game.bin", image);
  writeFile(mix + "/game.cue",
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
            "    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
  compressInto(mix + "/game.bin", mix + "/game.bin", ".ebz");
  const auto plain = describe(openImage(mix + "/game.cue").tracks);
  ::unlink((mix + "/game.bin").c_str());
  EXPECT_EQ(describe(openImage(mix + "/game.bin.ebz").tracks), plain);
  EXPECT_EQ(describe(openImage(mix + "/game.cue").tracks), plain);
}

}  // namespace
