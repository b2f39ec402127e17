// Cue sheets that name one file per track, compared with the same disc as one .bin.
#include <gtest/gtest.h>

#include <cstring>

#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

struct TrackFile {
  uint32_t frames;
  uint32_t pregapFrames;  // INDEX 00 at 0 and INDEX 01 here; 0: INDEX 01 at 0 only
};

std::string readText(const std::string& path) {
  const auto bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string msf(uint32_t frames) {
  return CDTime::fromFrames(frames).msfText();
}

// Writes the disc both ways: one file per track with its sheet (split.cue), and all files
// concatenated into whole.bin with the equivalent single-file sheet (whole.cue).
void writeBothWays(const TempDir& dir, const std::vector<TrackFile>& files, const std::string& namePattern) {
  std::string split, whole = "FILE \"whole.bin\" BINARY\n";
  std::vector<uint8_t> all;
  uint32_t position = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    std::string name = namePattern;
    name.replace(name.find("NN"), 2, number);
    const auto bytes = patternImage(files[i].frames, position);
    writeFile(dir.file(name), bytes);
    all.insert(all.end(), bytes.begin(), bytes.end());
    const std::string mode = i == 0 ? "MODE2/2352" : "AUDIO";
    split += "FILE \"" + name + "\" BINARY\n  TRACK " + number + " " + mode + "\n";
    whole += "  TRACK " + std::string(number) + " " + mode + "\n";
    if (files[i].pregapFrames) {
      split += "    INDEX 00 00:00:00\n";
      whole += "    INDEX 00 " + msf(position) + "\n";
    }
    split += "    INDEX 01 " + msf(files[i].pregapFrames) + "\n";
    whole += "    INDEX 01 " + msf(position + files[i].pregapFrames) + "\n";
    position += files[i].frames;
  }
  writeFile(dir.file("split.cue"), split);
  writeFile(dir.file("whole.cue"), whole);
  writeFile(dir.file("whole.bin"), all);
}

void expectSameDisc(const TempDir& dir) {
  auto split = openImage(dir.file("split.cue"));
  auto whole = openImage(dir.file("whole.cue"));
  ASSERT_EQ(describe(split.tracks), describe(whole.tracks));
  EXPECT_EQ(split.reader->length, whole.reader->length);
  // Sectors around every track start, across every file boundary, and the last one.
  for (size_t t = 1; t < split.tracks.size(); ++t) {
    const uint32_t start = split.tracks[t].start.getAbsoluteFrame();
    for (uint32_t frame = start > 152 ? start - 2 : 150; frame < start + 3; ++frame) {
      if (frame >= split.reader->length.getAbsoluteFrame()) break;
      split.reader->seek(CDTime::fromFrames(frame));
      whole.reader->seek(CDTime::fromFrames(frame));
      ASSERT_EQ(std::memcmp(split.reader->getBuffer(), whole.reader->getBuffer(), 2352), 0) << "frame " << frame;
      EXPECT_EQ(patternIndex(split.reader->getBuffer()), frame - 150);
    }
  }
  const CDTime last = split.reader->length - oneFrame();
  split.reader->seek(last);
  EXPECT_EQ(patternIndex(split.reader->getBuffer()), last.getAbsoluteFrame() - 150);
}

}  // namespace

TEST(CueSheetFiles, OneFilePerTrackReadsLikeOneImage) {
  struct Case {
    const char* what;
    std::vector<TrackFile> files;
  } cases[] = {
      {"data and audio with 2-second pregaps in their files", {{400, 0}, {300, 150}, {260, 150}}},
      {"tracks without pregap", {{100, 0}, {80, 0}, {90, 0}}},
      {"pregaps of 1, 3 and 4 seconds", {{100, 0}, {200, 75}, {300, 225}, {400, 300}}},
      {"twelve tracks", {{60, 0}, {40, 10}, {40, 10}, {40, 10}, {40, 10}, {40, 10}, {40, 10}, {40, 10},
                         {40, 10}, {40, 10}, {40, 10}, {45, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeBothWays(dir, c.files, "Game (Track NN).bin");
    expectSameDisc(dir);
  }
}

TEST(CueSheetFiles, ForgivingLookup) {
  TempDir dir;
  writeBothWays(dir, {{100, 0}, {80, 30}}, "Game (Track NN).bin");
  // Names written with other letter case, and with a Windows folder part.
  writeFile(dir.file("split.cue"),
            "FILE \"GAME (TRACK 01).BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "FILE \"C:\\Rips\\Game (Track 02).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
            "    INDEX 01 00:00:30\n");
  expectSameDisc(dir);
}

TEST(CueSheetFiles, ProblemsNameTheFileAndTheSheet) {
  TempDir dir;
  writeBothWays(dir, {{100, 0}, {80, 30}}, "Game (Track NN).bin");
  std::remove(dir.file("whole.bin").c_str());
  std::remove(dir.file("Game (Track 02).bin").c_str());
  try {
    openImage(dir.file("split.cue"));
    FAIL() << "a missing file must be reported";
  } catch (const Exception& e) {
    ASSERT_EQ(e.messages.size(), 5u);
    EXPECT_EQ(e.messages[0], "Cannot open file: Game (Track 02).bin");
    EXPECT_EQ(e.messages[1], "No such file or directory");
    EXPECT_EQ(e.messages[2], "It is named in the cue sheet " + dir.file("split.cue"));
    EXPECT_EQ(e.messages[3],
              "Also looked for Game (Track 02).bin.ez, Game (Track 02).bin.ebz, Game (Track 02).bin.elzma, "
              "Game (Track 02).bin.elzo, Game (Track 02).bin.secm");
    EXPECT_EQ(e.messages[4], "The only .bin file beside the sheet is Game (Track 01).bin");
  }

  writeFile(dir.file("Game (Track 02).bin"), std::vector<uint8_t>(2352 * 3 + 5));
  try {
    openImage(dir.file("split.cue"));
    FAIL() << "a file of partial sectors must be refused";
  } catch (const Exception& e) {
    EXPECT_EQ(e.messages[0], "The file " + dir.file("Game (Track 02).bin") + " is not a whole number of 2352-byte sectors");
    EXPECT_EQ(e.messages[1], "Named on line 4 of the cue sheet " + dir.file("split.cue"));
  }
}

// Sheets as people write them: a byte order mark before the first FILE line, the sheet's
// own name in upper case, and a short time text after a complete track.
TEST(CueSheetFiles, SheetsPeopleWrite) {
  TempDir dir;
  writeBothWays(dir, {{100, 0}, {80, 30}, {60, 0}}, "Game (Track NN).bin");
  const std::string sheet = readText(dir.file("split.cue"));

  writeFile(dir.file("split.cue"), "\xEF\xBB\xBF" + sheet);
  expectSameDisc(dir);

  // Opened by its own upper-case name: that sheet gives the track list.
  std::remove(dir.file("split.cue").c_str());
  writeFile(dir.file("SPLIT.CUE"), sheet);
  const auto upperCase = openImage(dir.file("SPLIT.CUE"));
  EXPECT_EQ(describe(upperCase.tracks), describe(openImage(dir.file("whole.cue")).tracks));
  EXPECT_EQ(upperCase.tracks.size(), 4u);

  writeFile(dir.file("whole.cue"), readText(dir.file("whole.cue")) + "    PREGAP 1\n");
  try {
    openImage(dir.file("whole.cue"));
    FAIL() << "a time text too short must be reported";
  } catch (const Exception& e) {
    ASSERT_EQ(e.messages.size(), 2u);
    EXPECT_EQ(e.messages[0], "Time text \"1\" is too short: expected mm:ss:ff");
    EXPECT_EQ(e.messages[1], "On line 9 of the cue sheet " + dir.file("whole.cue"));
  }
}

// INDEX 00 of a track may stand at the end of the file before its INDEX 01: that time is a
// position in the earlier file.
TEST(CueSheetFiles, IndexZeroInTheFileBefore) {
  TempDir dir;
  writeBothWays(dir, {{100, 0}, {80, 0}}, "Game (Track NN).bin");
  writeFile(dir.file("split.cue"),
            "FILE \"Game (Track 01).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:01:15\n"
            "FILE \"Game (Track 02).bin\" BINARY\n    INDEX 01 00:00:00\n");
  const auto disc = openImage(dir.file("split.cue"));
  ASSERT_EQ(disc.tracks.size(), 3u);
  EXPECT_EQ(disc.tracks[2].index0.msfText(), "00:03:15");  // 150 + 90 frames
  EXPECT_EQ(disc.tracks[2].start.msfText(), "00:03:25");   // 150 + 100 frames
}

// Files are checked in the order the sheet names them, before a fault of the text that stands
// after them; a file named after the fault is not looked at.
TEST(CueSheetFiles, FaultsInTheSheetsOrder) {
  struct Case {
    const char* what;
    const char* sheet;
    const char* expected;
  } cases[] = {
      {"a file of partial sectors before a refused mode",
       "FILE \"partial.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"one.bin\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n",
       "The file DIR/partial.bin is not a whole number of 2352-byte sectors"},
      {"a missing file before a sheet that ends early",
       "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"one.bin\" BINARY\n  TRACK 02 AUDIO\n",
       "Cannot open file: missing.bin"},
      {"a refused mode before a missing file",
       "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
       "FILE \"missing.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "Unsupported track mode MODE1/2048: only MODE1/2352, MODE2/2352 and AUDIO tracks can be served"},
      {"the last file is checked only when the text is sound",
       "FILE \"one.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"partial.bin\" BINARY\n  TRACK 02 AUDIO\n",
       "Error reading cue sheet DIR/game.cue"},
      {"a sound sheet with a last file of partial sectors",
       "FILE \"one.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"partial.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "The file DIR/partial.bin is not a whole number of 2352-byte sectors"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.file("game.bin"), patternImage(20));
    writeFile(dir.file("one.bin"), patternImage(10));
    writeFile(dir.file("partial.bin"), std::vector<uint8_t>(2352 * 2 + 1));
    writeFile(dir.file("game.cue"), std::string(c.sheet));
    std::string expected = c.expected;
    if (const size_t at = expected.find("DIR/"); at != std::string::npos) expected.replace(at, 4, dir.file(""));
    // Opened by its data file's name, the sheet beside it is parsed and its files sized.
    try {
      openImage(dir.file("game.bin"));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front(), expected);
    }
  }
}
