// Every file that fails to open says why, in the system's words, on the line right after
// "Cannot open file: ...": the image, its sheet, the files the sheet names, indexes, CHD and
// ECM images.
#include <gtest/gtest.h>

#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

TEST(OpenErrors, TheSecondLineIsTheSystemsReason) {
  clearSettings();
  cleanDialogs();
  TempDir dir;
  writeFile(dir.file("Game.cue"), std::string("FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                              "    INDEX 01 00:00:00\n"));
  writeFile(dir.file("disc.ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"));
  writeFile(dir.file("lone.bin.ez"), std::string("not empty"));
  const struct {
    const char* opened;
    const char* firstLine;  // @ is the folder
  } cases[] = {
      {"Missing.cue", "Cannot open file: @/Missing.cue"},
      {"Game.cue", "Cannot open file: Game (Track 1).bin"},
      {"disc.ccd", "Cannot open file: @/disc.img"},
      {"lone.bin.ez", "Cannot open file: @/lone.bin.track"},
      {"missing.chd", "Cannot open file: @/missing.chd"},
      {"missing.bin.ecm", "Cannot open file: @/missing.bin.ecm"},
      {"missing.bin", "Cannot open file: @/missing.bin"},
  };
  for (const auto& c : cases) {
    std::string first = c.firstLine;
    if (const size_t at = first.find('@'); at != std::string::npos) first.replace(at, 1, dir.path());
    try {
      openImage(dir.file(c.opened));
      ADD_FAILURE() << c.opened << " opened";
    } catch (const Exception& e) {
      ASSERT_GE(e.messages.size(), 2u) << c.opened;
      EXPECT_EQ(e.messages[0], first) << c.opened;
      EXPECT_EQ(e.messages[1], "No such file or directory") << c.opened;
    }
  }
}

}  // namespace
}  // namespace kestrum::test
