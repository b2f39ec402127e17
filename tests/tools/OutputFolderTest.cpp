// compress --output DIR of discs in the block formats: the disc opens from DIR through the
// plug-in's own open (its sheet written there naming the files there, its subchannel beside
// it), or is refused with the reason before anything is written; a playlist's new playlist is
// written into DIR naming the new files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ContainerFixtures.h"
#include "drive/Disc.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "KestrumInFolder.h"

namespace kestrum::test {
namespace {

// Every sector of the disc as the plug-in opens and reads it.
std::vector<uint8_t> sectorsOf(const std::string& name) {
  std::unique_ptr<Disc> disc = Disc::open(name, DriveSettings{});
  std::vector<uint8_t> sectors(size_t{disc->length().getAbsoluteFrame() - kLeadInFrames} * kSectorSize);
  for (uint32_t s = 0; s * kSectorSize < sectors.size(); ++s) {
    disc->read(CDTime::fromFrames(kLeadInFrames + s), sectors.data() + size_t{s} * kSectorSize);
  }
  return sectors;
}

// A cue sheet of two files with an .sbi beside it, and a CloneCD disc with its .sub.
void writeDiscs(const TempDir& dir) {
  ::mkdir(dir.file("in").c_str(), 0755);
  writeFile(dir.file("in/Game (Track 1).bin"), mixedTrack(120));
  writeFile(dir.file("in/Game (Track 2).bin"), mixedTrack(60));
  writeFile(dir.file("in/Game.cue"), std::string("FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                                                 "    INDEX 01 00:00:00\r\nFILE \"Game (Track 2).bin\" BINARY\r\n"
                                                 "  TRACK 02 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"));
  writeFile(dir.file("in/Game.sbi"), std::string("SBI\0", 4) + std::string("\x00\x02\x05\x01", 4) + std::string(10, '\x41'));
  writeFile(dir.file("in/Clone.img"), mixedTrack(90));
  writeFile(dir.file("in/Clone.ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"));
  std::vector<uint8_t> sub(size_t{90} * 96);
  for (size_t i = 0; i < sub.size(); ++i) sub[i] = static_cast<uint8_t>(i * 13);
  writeFile(dir.file("in/Clone.sub"), sub);
}

TEST(OutputFolder, ADiscCompressedIntoAnOutputFolderOpensFromThereInEveryBlockFormat) {
  for (const char* format : {"ez", "ebz", "elzma", "elzo", "secm"}) {
    TempDir dir;
    writeDiscs(dir);
    const std::vector<uint8_t> game = sectorsOf(dir.file("in/Game.cue")), clone = sectorsOf(dir.file("in/Clone.ccd"));
    if (std::string(format) == "ez") {
      // As the README gives it.
      ASSERT_EQ(kestrum(dir.file("in"), "compress --format ez --output Packed Game.cue").status, 0);
      EXPECT_TRUE(sectorsOf(dir.file("in/Packed/Game.cue")) == game);
    }
    const Ran run = kestrum(dir.path(), std::string("compress --format ") + format + " --output out in/Game.cue in/Clone.ccd");
    ASSERT_EQ(run.status, 0) << format << "\n" << run.out;
    EXPECT_NE(run.out.find("in/Game.cue -> out/Game.cue\n"), std::string::npos) << run.out;
    // The sheets and subchannel files are the disc's own, byte for byte (the sheet named its
    // files by name alone already).
    for (const char* file : {"Game.cue", "Game.sbi", "Clone.ccd", "Clone.sub"}) {
      EXPECT_EQ(readFile(dir.file(std::string("out/") + file)), readFile(dir.file(std::string("in/") + file)))
          << format << ": " << file;
    }
    // A re-run finds the disc there and writes nothing.
    const Ran again = kestrum(dir.path(), std::string("compress --format ") + format + " --output out in/Game.cue");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("-> out/Game.cue"), std::string::npos) << again.out;
    // The plug-in opens both discs from the output folder alone: the raw files are gone.
    for (const char* raw : {"in/Game (Track 1).bin", "in/Game (Track 2).bin", "in/Clone.img"}) {
      ASSERT_EQ(std::remove(dir.file(raw).c_str()), 0);
    }
    EXPECT_TRUE(sectorsOf(dir.file("out/Game.cue")) == game) << format;
    EXPECT_TRUE(sectorsOf(dir.file("out/Clone.ccd")) == clone) << format;
  }
}

TEST(OutputFolder, ASheetNamingFilesElsewhereIsRewrittenAndOneThatCannotOpenThereIsRefused) {
  TempDir dir;
  writeDiscs(dir);
  ::mkdir(dir.file("in/tracks").c_str(), 0755);
  writeFile(dir.file("in/tracks/Far.bin"), mixedTrack(80));
  writeFile(dir.file("in/Far.cue"), std::string("FILE \"tracks/Far.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                                "    INDEX 01 00:00:00\n"));
  const std::vector<uint8_t> far = sectorsOf(dir.file("in/Far.cue"));
  Ran run = kestrum(dir.path(), "compress --format ez --output out in/Far.cue");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string written = "FILE \"Far.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  EXPECT_EQ(readFile(dir.file("out/Far.cue")), std::vector<uint8_t>(written.begin(), written.end()));
  EXPECT_TRUE(sectorsOf(dir.file("out/Far.cue")) == far);
  EXPECT_EQ(readFile(dir.file("in/Far.cue")).size(), written.size() + 7);  // the disc's own sheet as it was

  // A track in the format asked already stays where it is: its disc could not open from the
  // output folder, so it is refused and nothing of it is written there.
  ASSERT_EQ(kestrum(dir.path(), "compress --format ez --delete-source 'in/Game (Track 1).bin'").status, 0);
  run = kestrum(dir.path(), "compress --format ez --output out2 in/Game.cue");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("kestrum: in/Game.cue: with --output the disc must open from out2, but its sheet names "
                         "in/Game (Track 1).bin.ez, which compress leaves where it is; skipped\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(fileExists(dir.file("out2/Game.cue")));
  EXPECT_FALSE(fileExists(dir.file("out2/Game (Track 2).bin.ez")));
}

// With --delete-source the disc moves into the output folder whole: its raw files, sheet and
// subchannel go from where they were once their copies read back, and it opens from there.
TEST(OutputFolder, DeleteSourceMovesTheWholeDiscIntoTheOutputFolder) {
  TempDir dir;
  writeDiscs(dir);
  const std::vector<uint8_t> game = sectorsOf(dir.file("in/Game.cue")), clone = sectorsOf(dir.file("in/Clone.ccd"));
  const std::vector<uint8_t> sbi = readFile(dir.file("in/Game.sbi")), sub = readFile(dir.file("in/Clone.sub"));
  const Ran run = kestrum(dir.path(), "compress --format elzma --delete-source --output out in/Game.cue in/Clone.ccd");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("in/Game.cue removed: out/Game.cue reads back identical\n"), std::string::npos) << run.out;
  EXPECT_EQ(listFolder(dir.file("in")), std::vector<std::string>{}) << run.out;
  EXPECT_TRUE(sectorsOf(dir.file("out/Game.cue")) == game);
  EXPECT_TRUE(sectorsOf(dir.file("out/Clone.ccd")) == clone);
  EXPECT_EQ(readFile(dir.file("out/Game.sbi")), sbi);
  EXPECT_EQ(readFile(dir.file("out/Clone.sub")), sub);
}

// The README's line: a game of several discs into a folder, its playlist there naming the new files.
TEST(OutputFolder, APlaylistCompressedIntoAnOutputFolderGetsItsNewPlaylistThere) {
  for (const char* format : {"elzma", "chd"}) {
    TempDir dir;
    ::mkdir(dir.file("Saga").c_str(), 0755);
    for (int d = 1; d <= 2; ++d) {
      const std::string disc = "Saga/Saga (USA) (Disc " + std::to_string(d) + ")";
      writeFile(dir.file(disc + ".bin"), mixedTrack(50 + 10 * d));
      writeFile(dir.file(disc + ".cue"), "FILE \"Saga (USA) (Disc " + std::to_string(d) +
                                             ").bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    }
    writeFile(dir.file("Saga/Saga (USA).m3u"), std::string("Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 2).cue\n"));
    const std::vector<uint8_t> second = sectorsOf(dir.file("Saga/Saga (USA) (Disc 2).cue"));
    const Ran run = kestrum(dir.path(), std::string("compress --format ") + format + " --output Packed 'Saga/Saga (USA).m3u'");
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string playlist = "Packed/Saga (USA) (" + std::string(format) + ").m3u";
    const std::vector<uint8_t> text = readFile(dir.file(playlist));
    const std::string lines = std::string(format) == "chd" ? "Saga (USA) (Disc 1).chd\nSaga (USA) (Disc 2).chd\n"
                                                           : "Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 2).cue\n";
    EXPECT_EQ(std::string(text.begin(), text.end()), lines) << run.out;
    EXPECT_TRUE(sectorsOf(dir.file(std::string("Packed/Saga (USA) (Disc 2).") + (std::string(format) == "chd" ? "chd" : "cue"))) ==
                second);
    const Ran info = kestrum(dir.path(), "info '" + playlist + "'");
    EXPECT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Disc 2 of " + playlist + ": Packed/Saga (USA) (Disc 2)."), std::string::npos) << info.out;
  }
}

}  // namespace
}  // namespace kestrum::test
