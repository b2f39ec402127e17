// The layout of message texts: lines no wider than the room, broken after spaces and path
// separators, inside a piece that has none, the text's own line breaks kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/TextWrap.h"

namespace kestrum {
namespace {

int tenPerCharacter(const std::string& text) { return static_cast<int>(text.size()) * 10; }

TEST(TextWrap, LinesFitTheRoomAndBreakWhereAPersonWould) {
  const struct {
    const char* text;
    int room;
    const char* laidOut;
  } cases[] = {
      {"short", 100, "short"},
      {"", 100, ""},
      {"two words", 50, "two\nwords"},
      {"one two three four", 100, "one two\nthree four"},
      {"/games/psx/Final Fantasy VII (Disc 1).chd", 150, "/games/psx/\nFinal Fantasy\nVII (Disc\n1).chd"},
      {"C:\\Games\\Child.chd needs", 120, "C:\\Games\\\nChild.chd\nneeds"},
      {"abcdefghijkl", 50, "abcde\nfghij\nkl"},
      {"kept\nline breaks", 100, "kept\nline\nbreaks"},
      {"ends with space ", 100, "ends with\nspace"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string laidOut = wrapText(c.text, c.room, tenPerCharacter);
    EXPECT_EQ(laidOut, c.laidOut);
    std::istringstream lines(laidOut);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(tenPerCharacter(line), c.room) << line;
  }
}

// Nothing is lost or changed but spaces at a break: the text reads the same.
TEST(TextWrap, KeepsEveryCharacterOfALongMissingParentMessage) {
  const std::string text =
      "Cannot open CHD file: /home/player/games/PlayStation/Some Very Long Game Name (Europe) (En,Fr,De,Es,It)/"
      "Some Very Long Game Name (Europe) (En,Fr,De,Es,It) (Disc 1).chd\nits parent CHD file (SHA-1 "
      "0123456789abcdef0123456789abcdef01234567) was not found beside it; put the parent beside it";
  const std::string laidOut = wrapText(text, 620, [](const std::string& line) { return static_cast<int>(line.size()) * 8; });
  std::string joined;
  for (char c : laidOut) joined += c == '\n' ? ' ' : c;
  std::string original;
  for (char c : text) original += c == '\n' ? ' ' : c;
  const auto squeezed = [](std::string s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out;
  };
  EXPECT_EQ(squeezed(joined), squeezed(original));
  EXPECT_GT(std::count(laidOut.begin(), laidOut.end(), '\n'), 3);
}

// A name without a break point (Japanese letters, three bytes each in UTF-8) is cut between
// whole characters, so that every line is valid UTF-8.
TEST(TextWrap, ANameWithoutBreaksIsCutBetweenWholeCharacters) {
  const std::string name = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\x8a\xe3\x83\xab";  // five characters
  // 10 a byte: room for two characters (60) plus one byte of a third, which must not be taken.
  const std::string laidOut = wrapText(name, 70, tenPerCharacter);
  EXPECT_EQ(laidOut, name.substr(0, 6) + "\n" + name.substr(6, 6) + "\n" + name.substr(12));
}

}  // namespace
}  // namespace kestrum
