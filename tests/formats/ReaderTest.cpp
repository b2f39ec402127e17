// The image kind and base name each name of an image gives.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "base/NameEndsWith.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

TEST(ReaderChoice, ExtensionsDecideReaderFileAndBaseName) {
  TempDir dir;
  for (const char* name : {"game.bin", "GAME.IMG", "disc.img", "plain", "cd.iso", "x.y.bwi"}) {
    writeFile(dir.file(name), patternImage(2));
  }
  // The sheet names its data file, whereas disc.CCD names none and has to lead to disc.img through
  // the shared base name.
  writeFile(dir.file("sheet.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("disc.CCD"), "[TRACK 1]\nINDEX 1=0\n");
  struct Case {
    const char* name;
    const char* opens;
    const char* extension;
  } cases[] = {
      {"game.bin", "game.bin", ".bin"},    {"GAME.IMG", "GAME.IMG", ".IMG"},
      {"sheet.cue", "game.bin", ".cue"},   {"disc.CCD", "disc.img", ".CCD"},
      {"plain", "plain", ""},              {"cd.iso", "cd.iso", ".iso"},
      {"x.y.bwi", "x.y.bwi", ".bwi"},
  };
  for (const auto& c : cases) {
    auto& shown = cleanDialogs();
    const OpenedImage opened = openImage(dir.file(c.name));
    EXPECT_EQ(opened.reader->getFileName(), dir.file(c.opens)) << c.name;
    // The extension is that of the name asked for, not of the file that gets read: sheet.cue opens
    // game.bin and still reports .cue.
    EXPECT_EQ(opened.extension, c.extension) << c.name;
    // A .iso of raw sectors is a raw image, opened without a word.
    EXPECT_EQ(shown.log.size(), 0u) << c.name;
  }
  // The comparison ignores case. A name shorter than the ending, three characters against four
  // below, must give false.
  EXPECT_TRUE(nameEndsWith("GAME.BIN.EBZ", ".ebz"));
  EXPECT_FALSE(nameEndsWith("ebz", ".ebz"));
}

TEST(ReaderChoice, NameWithoutDotStillFindsItsSheet) {
  TempDir dir;
  // Forty sectors leave room for the second track, which the sheet starts at frame 20.
  writeFile(dir.file("game"), patternImage(40));
  writeFile(dir.file("game.cue"), "FILE \"game\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
  // The list holds one entry more than the sheet's two TRACK lines, so a count of 3 shows that the
  // sheet beside the dotless name was used.
  EXPECT_EQ(openImage(dir.file("game")).tracks.size(), 3u);
}
