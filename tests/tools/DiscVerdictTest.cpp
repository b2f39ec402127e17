// judgeDisc: which game of a database a disc's files are, and what differs, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RedumpDat.h"

namespace kestrum::cli {
namespace {

using Role = DiscFileHashes::Role;

// The size and all three hashes come from the seed alone, so a file and a DAT entry given the same
// seed agree in every field. The seed must not be empty: doubling an empty string never reaches 40
// characters.
TrackHashes hashesOf(const std::string& seed) {
  // Distinct made-up values per seed; only equality matters to the judging.
  std::string hex;
  // Each character gives one hex digit from its low four bits, so "music" becomes d5393. The cast
  // keeps the index from going negative where char is signed.
  for (char c : seed) hex += "0123456789abcdef"[static_cast<unsigned char>(c) % 16];
  while (hex.size() < 40) hex += hex;
  // The size follows the seed's length: "music" and "noise" are both 5000 and differ in hashes
  // only, while "edited" is 6000 against 9000 for "plain-cue". The problem lines expected below
  // depend on this.
  return TrackHashes{seed.size() * 1000, hex.substr(0, 8), hex.substr(0, 32), hex.substr(0, 40)};
}

DatRom rom(const std::string& name, const std::string& seed) {
  const TrackHashes h = hashesOf(seed);
  // A DAT entry holds its size as text, unlike the number in TrackHashes.
  return DatRom{name, std::to_string(h.size), h.crc32, h.md5, h.sha1};
}

// The role defaults to track, so the cases spell it out only for sheets and companion files.
DiscFileHashes file(const std::string& name, const std::string& seed, Role role = Role::track) {
  return DiscFileHashes{name, hashesOf(seed), role};
}

TEST(DiscVerdict, JudgesEachCaseAsACollectorExpects) {
  // The seed "music" stands in both Shared games, so that track alone cannot settle which one a
  // disc is; "usa-data" is in one game only.
  const std::vector<DatGame> games = {
      {"Shared (Europe)", {rom("S (Track 1).bin", "europe-data"), rom("S (Track 2).bin", "music"), rom("S.cue", "cue-e")}},
      {"Shared (USA)", {rom("S (Track 1).bin", "usa-data"), rom("S (Track 2).bin", "music"), rom("S.cue", "cue-u")}},
      {"Clone (Japan)", {rom("C.ccd", "ccd"), rom("C.img", "img"), rom("C.sub", "sub")}},
      {"Plain (USA)", {rom("P.bin", "plain"), rom("P.cue", "plain-cue")}},
  };
  const DatIndex index(games);
  const struct {
    const char* what;
    std::vector<DiscFileHashes> files;
    // Input to judgeDisc: files the sheet names that were not found. What the verdict should list
    // as missing is absent, which can hold more: the CloneCD case passes nothing here and still
    // expects C.sub.
    std::vector<std::string> missing;
    // In these cases a problem or an absent file goes with differs, while a note alone leaves the
    // verdict at matches.
    DiscVerdict::Kind kind;
    // Null where no game is expected.
    const char* game;
    // Entries of problems and notes are only the beginnings of the expected lines; those of absent
    // are whole names.
    std::vector<std::string> problems, absent, notes;
  } cases[] = {
      {"a track two games share: the game all of whose files these are",
       {file("S (Track 1).bin", "usa-data"), file("S (Track 2).bin", "music"), file("S.cue", "cue-u", Role::sheet)},
       {}, DiscVerdict::Kind::matches, "Shared (USA)", {}, {}, {}},
      {"a bad dump: the file and the fields",
       {file("S (Track 1).bin", "usa-data"), file("S (Track 2).bin", "noise"), file("S.cue", "cue-u", Role::sheet)},
       {}, DiscVerdict::Kind::differs, "Shared (USA)",
       {"S (Track 2).bin (crc "}, {}, {}},
      {"a sheet under another name", {file("P.bin", "plain"), file("mine.cue", "plain-cue", Role::sheet)}, {},
       DiscVerdict::Kind::matches, "Plain (USA)", {}, {}, {"mine.cue matches P.cue of the DAT under another name"}},
      {"a bare image of a game that lists a sheet", {file("P.bin", "plain")}, {}, DiscVerdict::Kind::matches,
       "Plain (USA)", {}, {}, {}},
      {"a CHD's own sheet is a note", {file("P.bin", "plain"), file("P.cue", "chd-cue", Role::madeSheet)}, {},
       DiscVerdict::Kind::matches, "Plain (USA)", {}, {}, {"the sheet the CHD gives, P.cue, is not the DAT's P.cue ("}},
      {"CloneCD with its .sub", {file("C.img", "img"), file("C.ccd", "ccd", Role::sheet), file("C.sub", "sub", Role::companion)},
       {}, DiscVerdict::Kind::matches, "Clone (Japan)", {}, {}, {}},
      {"CloneCD without the .sub the DAT lists", {file("C.img", "img"), file("C.ccd", "ccd", Role::sheet)}, {},
       DiscVerdict::Kind::differs, "Clone (Japan)", {}, {"C.sub"}, {}},
      {"a .sub the game does not list is no fault",
       {file("P.bin", "plain"), file("P.cue", "plain-cue", Role::sheet), file("P.sub", "sub2", Role::companion)}, {},
       DiscVerdict::Kind::matches, "Plain (USA)", {}, {}, {}},
      {"a track the sheet names is not there",
       {file("S (Track 1).bin", "usa-data"), file("S.cue", "cue-u", Role::sheet)}, {"S (Track 2).bin"},
       DiscVerdict::Kind::differs, "Shared (USA)", {}, {"S (Track 2).bin"}, {}},
      {"a track more than the game has",
       {file("P.bin", "plain"), file("P (Track 2).bin", "extra"), file("P.cue", "plain-cue", Role::sheet)}, {},
       DiscVerdict::Kind::differs, "Plain (USA)", {"P (Track 2).bin (not in the DAT's Plain (USA))"}, {}, {}},
      {"an edited sheet of another name: compared with the game's",
       {file("P.bin", "plain"), file("mine.cue", "edited", Role::sheet)}, {}, DiscVerdict::Kind::differs, "Plain (USA)",
       {"mine.cue (not the DAT's P.cue: size 6000, the DAT has 9000; crc "}, {}, {}},
      {"a CHD of another name: its sheet is a note, nothing is missing",
       {file("P.bin", "plain"), file("Other.cue", "chd-cue", Role::madeSheet)}, {}, DiscVerdict::Kind::matches,
       "Plain (USA)", {}, {}, {"the sheet the CHD gives, Other.cue, is not the DAT's P.cue ("}},
      {"nothing of the database", {file("home.bin", "home"), file("home.cue", "home-cue", Role::sheet)}, {},
       DiscVerdict::Kind::notInDat, nullptr, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DiscVerdict v = judgeDisc(index, c.files, c.missing);
    EXPECT_EQ(v.kind, c.kind);
    // A null game on either side becomes an empty string, since a std::string cannot be built from
    // a null pointer.
    EXPECT_EQ(v.game ? v.game->name : std::string(), c.game ? std::string(c.game) : std::string());
    // Each line begins as given (the hashes after it are made up).
    const auto beginsAs = [](const std::vector<std::string>& got, const std::vector<std::string>& want) {
      // Equal counts keep want[i] in range and make an empty expectation mean that no line at all
      // was given.
      if (got.size() != want.size()) return false;
      for (size_t i = 0; i < got.size(); ++i) {
        // Searching back from position 0 can match only at the start, so this is a prefix test; a
        // line shorter than the wanted text fails.
        if (got[i].rfind(want[i], 0) != 0) return false;
      }
      return true;
    };
    // A failed bool shows no text of its own, so the first line received is printed, if there is
    // one.
    EXPECT_TRUE(beginsAs(v.problems, c.problems)) << (v.problems.empty() ? "" : v.problems[0]);
    EXPECT_EQ(v.missing, c.absent);
    EXPECT_TRUE(beginsAs(v.notes, c.notes)) << (v.notes.empty() ? "" : v.notes[0]);
  }
}

}  // namespace
}  // namespace kestrum::cli
