// PBP files written by tests/support/PbpWriter from the format's facts: every sector read
// through the source equals the raw disc, in every block style and run length; the tracks are
// the table of contents with the pregaps the reader gives; a PBP of three discs opens each;
// and a hostile table of damaged files, each refused at open with an error naming the file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SourceReads.h"
#include "base/ByteOrder.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/PbpDiscSource.h"
#include "formats/openImage.h"
#include "support/PbpWriter.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

using pbpfile::Blocks;

// A data track of 200 sectors, audio of 170 and 37 (its last block holds 7 sectors).
pbpfile::DiscToWrite threeTrackDisc(Blocks blocks, uint32_t firstIndex = 0) {
  // 407 sectors in blocks of 16 make blocks 0 to 25, the last from sector 400 on. firstIndex
  // shifts the pattern, so that discs made here can differ in their contents.
  return pbpfile::patternDisc({{false, 200}, {true, 170}, {true, 37}}, firstIndex, blocks);
}

// Returns the full name, so that a call can stand where a source or a disc is opened. A second
// call with the same name replaces the file.
std::string written(const TempDir& dir, const std::string& name, const pbpfile::WrittenPbp& pbp) {
  writeFile(dir.file(name), pbp.bytes);
  return dir.file(name);
}

// Gives the error as one text: each message on its own line, then the place that threw it as
// file:line. The tests below search this text for parts, so a changed wording or place number
// shows up there.
std::string openError(const std::string& name, std::size_t disc = 0) {
  try {
    PbpDiscSource source(name, disc);
  } catch (const Exception& e) {
    std::string text;
    for (const auto& line : e.messages) text += line + "\n";
    return text + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

// Carries only the block style; the whole test below runs once for each style listed in
// INSTANTIATE_TEST_SUITE_P.
class PbpBlockStyle : public ::testing::TestWithParam<Blocks> {};

TEST_P(PbpBlockStyle, EverySectorEqualsTheRawDiscInRunsOfAnyLength) {
  TempDir dir;
  const pbpfile::DiscToWrite disc = threeTrackDisc(GetParam());
  PbpDiscSource source(written(dir, "Game.pbp", pbpfile::writePbp({disc})), 0);
  // A run is one block, the unit that is inflated at a time.
  EXPECT_EQ(source.runLength(), 16u);
  ASSERT_EQ(source.sectorCount(), 407u);
  EXPECT_EQ(source.discCount(), 1u);
  EXPECT_EQ(source.layout().id, "SLUS_00594");
  // Run lengths that do not divide 16 make reads begin and end inside a block or cross into the
  // next; 407 asks for the whole disc at once.
  for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{1}, {16}, {5, 27}, {407}}) {
    EXPECT_EQ(firstWrongSector(source, disc.sectors, runs), -1);
  }
  // Starts at 0, which already counts as a failure: only a comparison that ran to its end leaves
  // -1. Each thread writes its own element, and both are read after the join.
  int64_t wrong[2] = {0, 0};
  std::thread other([&] { wrong[1] = firstWrongSector(source, disc.sectors, {3}); });
  wrong[0] = firstWrongSector(source, disc.sectors, {16, 9});
  other.join();
  EXPECT_EQ(wrong[0], -1);
  EXPECT_EQ(wrong[1], -1);
  // Reading must work again after release, with no new opening.
  source.release();
  EXPECT_EQ(firstWrongSector(source, disc.sectors, {400, 7}), -1);
  // Sectors 400 to 407 are asked for and 406 is the last, so the whole read is refused though
  // seven of its sectors exist.
  EXPECT_EQ(readError(source, 400, 8), "Seek past end of disc\nFileInterface:468");
}

INSTANTIATE_TEST_SUITE_P(Styles, PbpBlockStyle, ::testing::Values(Blocks::deflated, Blocks::stored, Blocks::alternating));

TEST(PbpImage, TheTracksAreTheTableOfContentsWithTwoSecondPregapsAndTheLeadOut) {
  TempDir dir;
  // Track 3 follows a track of 100 sectors: its pregap takes all of it but its INDEX 01.
  const pbpfile::DiscToWrite disc =
      pbpfile::patternDisc({{false, 200}, {true, 100}, {true, 180}, {false, 40}}, 0, Blocks::deflated);
  DriveSettings settings;
  settings.readAhead = false;
  std::unique_ptr<Disc> opened = Disc::open(written(dir, "Game.pbp", pbpfile::writePbp({disc})), settings);
  const std::vector<Track>& tracks = opened->tracks();
  ASSERT_EQ(tracks.size(), 5u);
  // 200 + 100 + 180 + 40 sectors, after the 150 frames before the first track.
  EXPECT_EQ(opened->length().getAbsoluteFrame(), 150u + 520u);
  struct Want {
    uint32_t start, index0;
    bool audio;
  };
  // Disc sectors, without the 150 frames. A pregap is 150 sectors long where the track before it
  // has room: track 2 gives 200 - 150 = 50 and track 4 gives 480 - 150 = 330. Track 3 would begin
  // at 150, before track 2 starts at 200, so it is held at 201 and leaves track 2 one sector.
  // Track 1 has none.
  const Want want[] = {{0, 0, false}, {200, 50, true}, {300, 201, true}, {480, 330, false}};
  // The tracks are used from index 1, which is why four tracks make a list of five.
  for (size_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(tracks[n].start.getAbsoluteFrame(), 150 + want[n - 1].start) << n;
    EXPECT_EQ(tracks[n].pregapStart().getAbsoluteFrame(), 150 + want[n - 1].index0) << n;
    EXPECT_EQ(tracks[n].audio, want[n - 1].audio) << n;
  }
  EXPECT_EQ(opened->baseName(), dir.file("Game"));
  EXPECT_TRUE(opened->playlistDiscs().empty());
  std::vector<uint8_t> sector(kSectorSize);
  // The last sector of the disc, 519, reads through the drive like any other.
  opened->read(CDTime::fromFrames(150 + 519), sector.data());
  EXPECT_EQ(std::memcmp(sector.data(), disc.sectors.data() + 519 * kSectorSize, kSectorSize), 0);
}

TEST(PbpImage, EachOfThreeDiscsOpensAsTheSettingsSelectItsFirstWhenPastTheLast) {
  TempDir dir;
  // The three patterns do not overlap (0 to 406, 5000 to 5089, 9000 to 9263), so a wrong disc
  // shows as wrong sectors and not only as a wrong count.
  const std::vector<pbpfile::DiscToWrite> discs = {
      threeTrackDisc(Blocks::deflated, 0),
      pbpfile::patternDisc({{false, 90}}, 5000, Blocks::stored),
      pbpfile::patternDisc({{false, 64}, {true, 200}}, 9000, Blocks::alternating)};
  const std::string name = written(dir, "Saga.pbp", pbpfile::writePbp(discs));
  EXPECT_STREQ(imageKindOf(name), "pbp");
  // No file of this name was written: the kind comes from the name alone, in capitals too.
  EXPECT_STREQ(imageKindOf(dir.file("EBOOT.PBP")), "pbp");
  for (std::size_t asked : {0u, 1u, 2u, 3u}) {
    // There is no disc 3, so asking for it gives disc 0.
    const std::size_t disc = asked < 3 ? asked : 0;
    ImageSettings settings;
    settings.playlistDisc = asked;
    OpenedImage image = openImage(name, settings);
    ASSERT_EQ(image.sources.size(), 1u);
    // One entry for each disc, all with the same file name; only the number tells them apart.
    EXPECT_EQ(image.playlistDiscs, std::vector<std::string>(3, name));
    EXPECT_EQ(image.playlistDisc, disc);
    // The first disc keeps the plain name, the others count from 2: Saga, Saga_2, Saga_3.
    // Companion files of the discs thus stay apart.
    EXPECT_EQ(image.baseName, dir.file(disc == 0 ? "Saga" : "Saga_" + std::to_string(disc + 1)));
    EXPECT_EQ(image.sources[0]->storedTracks().size(), discs[disc].tracks.size());
    EXPECT_EQ(firstWrongSector(*image.sources[0], discs[disc].sectors, {16}), -1) << disc;
  }
}

TEST(PbpImage, APlaylistNamingPbpFilesOpensEachAsItsFirstDisc) {
  TempDir dir;
  const pbpfile::DiscToWrite one = pbpfile::patternDisc({{false, 40}}, 100, Blocks::deflated);
  const pbpfile::DiscToWrite two = pbpfile::patternDisc({{false, 50}}, 700, Blocks::deflated);
  // A.pbp holds two discs, but the playlist must count it as one entry. Its second disc has the
  // same contents as B.pbp, so comparing sectors could not tell a list that took in both; the list
  // of names below does.
  written(dir, "A.pbp", pbpfile::writePbp({one, two}));
  written(dir, "B.pbp", pbpfile::writePbp({two}));
  writeFile(dir.file("Game.m3u"), "A.pbp\nB.pbp\n");
  ImageSettings settings;
  settings.playlistDisc = 1;
  OpenedImage image = openImage(dir.file("Game.m3u"), settings);
  EXPECT_EQ(image.playlistDiscs, (std::vector<std::string>{dir.file("A.pbp"), dir.file("B.pbp")}));
  EXPECT_EQ(image.playlistDisc, 1u);
  EXPECT_EQ(firstWrongSector(*image.sources[0], two.sectors, {16}), -1);
  settings.playlistDisc = 0;
  image = openImage(dir.file("Game.m3u"), settings);
  EXPECT_EQ(firstWrongSector(*image.sources[0], one.sectors, {16}), -1);  // A's first disc, not its second
}

// Byte changes to a valid PBP of one disc (at its PSISOIMG0000 start + at) or of three discs.
struct Hostile {
  const char* what;
  bool threeDiscs;
  // Works on a copy of a finished file, with the offsets the writer recorded in it. They do not
  // move when the bytes are changed or cut.
  std::function<void(pbpfile::WrittenPbp&)> change;
  const char* error;  // a part of the error's text
  // The place that must refuse the file, so that a row cannot pass because another check caught it
  // first.
  const char* site;
};

// Overwrites in place and adds nothing: the range must lie inside the file already.
void put(pbpfile::WrittenPbp& p, uint64_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), p.bytes.begin() + static_cast<std::ptrdiff_t>(at));
}
// Entries are 10 bytes. Entry 0 gives the first track, 1 the last and 2 the lead-out, each at byte
// 7; the tracks follow, so entry 4 is track 2. In a track's entry byte 2 is the number and bytes 7
// to 9 are minute, second and frame, all in BCD.
uint64_t tocEntry(const pbpfile::WrittenPbp& p, int n) { return p.discs[0] + pbpfile::kTocAt + 10 * n; }
// Entries are 32 bytes, one to a block: a 4-byte offset, then the length in 2 bytes, low byte
// first. The bytes 01 93 make 0x9301 = 37633, one more than the 16 * 2352 = 37632 bytes of a full
// block.
uint64_t indexEntry(const pbpfile::WrittenPbp& p, int n) { return p.discs[0] + pbpfile::kIndexAt + 32 * n; }

TEST(PbpImage, AHostileFileIsRefusedAtOpenNamingTheFileAndWhatIsWrong) {
  // Most values sit just past a limit. Track 2 at 00:02:00 starts exactly where track 1 does, and
  // a lead-out at 00:02:10 is sector 10, long before the last track at 370. A lead-out at 99:59:74
  // is a valid time, but needs far more than the 26 blocks indexed, so block 26 is the first found
  // empty. The list of discs holds 4-byte offsets and ends at a zero: zeroing the first leaves it
  // empty, and +8 is the third disc.
  const Hostile cases[] = {
      {"not a PBP", false, [](auto& p) { p.bytes[1] = 'X'; }, "Not a PBP file: ", "PbpFile:10"},
      {"a PSP game", false, [](auto& p) { put(p, p.psar, {'N', 'P', 'U', 'M', 'D'}); }, "Not a PBP of PlayStation discs", "PbpFile:10"},
      {"DATA.PSAR past the end", false, [](auto& p) { putLe32(p.bytes.data() + 0x24, 0x7FFFFFF0); }, "reaches past the file's end", "PbpFile:20"},
      {"cut inside the header", false, [](auto& p) { p.bytes.resize(p.discs[0] + 0x900); }, "reaches past the file's end", "PbpFile:20"},
      {"index larger than the file", false,
       [](auto& p) { p.bytes.resize(p.discs[0] + pbpfile::kIndexAt + 100); }, "the block index of", "PbpFile:20"},
      {"a block past the end", false, [](auto& p) { putLe32(p.bytes.data() + indexEntry(p, 3), 0x7FFF0000); },
       "block 3 (sectors 48 on) lies at bytes", "PbpFile:60"},
      {"a block over the limit", false, [](auto& p) { put(p, indexEntry(p, 2) + 4, {0x01, 0x93}); },
       "block 2 (sectors 32 on) is 37633 bytes long", "PbpFile:60"},
      {"a block of no bytes", false, [](auto& p) { put(p, indexEntry(p, 0) + 4, {0, 0}); }, "is 0 bytes long", "PbpFile:60"},
      {"no table of contents", false, [](auto& p) { std::fill_n(p.bytes.begin() + tocEntry(p, 0), 70, 0); },
       "it holds no entry", "PbpFile:50"},
      {"first track not 1", false, [](auto& p) { p.bytes[tocEntry(p, 0) + 7] = 0x02; }, "its first track is 2", "PbpFile:50"},
      {"a track number not BCD", false, [](auto& p) { p.bytes[tocEntry(p, 4) + 2] = 0x1A; }, "is not a track", "PbpFile:50"},
      {"a time past a CD", false, [](auto& p) { p.bytes[tocEntry(p, 4) + 8] = 0x60; }, "its start is not a CD time", "PbpFile:50"},
      {"a lead-out past a CD", false, [](auto& p) { p.bytes[tocEntry(p, 2) + 7] = 0xA0; }, "its lead-out is not a CD time", "PbpFile:50"},
      {"tracks out of order", false, [](auto& p) { put(p, tocEntry(p, 4) + 7, {0x00, 0x02, 0x00}); },
       "track 2 does not start after track 1", "PbpFile:50"},
      {"a track missing", false, [](auto& p) { p.bytes[tocEntry(p, 1) + 7] = 0x04; }, "it lists 3 tracks", "PbpFile:50"},
      {"more than 99 tracks", false,
       [](auto& p) {
         // Entries 6 to 102 add 97 tracks to the three there, which makes 100, one too many.
         for (int n = 6; n < 103; ++n) put(p, tocEntry(p, n), {0x01, 0, 0x05, 0, 0, 0, 0, 0x01, 0, 0});
       },
       "it lists more than 99 tracks", "PbpFile:50"},
      {"lead-out before the last track", false, [](auto& p) { put(p, tocEntry(p, 2) + 7, {0x00, 0x02, 0x10}); },
       "its lead-out is not after", "PbpFile:50"},
      {"a lead-out past the blocks indexed", false, [](auto& p) { put(p, tocEntry(p, 2) + 7, {0x99, 0x59, 0x74}); },
       "block 26 (sectors 416 on) is 0 bytes long", "PbpFile:60"},
      {"more discs named than held", true, [](auto& p) { putLe32(p.bytes.data() + p.psar + 0x200 + 8, 0x7FFF0000); },
       "its list names 3 discs, but disc 3", "PbpFile:30"},
      {"a disc that is not one", true, [](auto& p) { p.bytes[p.discs[1] + 3] = 'X'; },
       "disc 2 of its list does not begin with PSISOIMG0000", "PbpFile:30"},
      {"an empty list of discs", true, [](auto& p) { putLe32(p.bytes.data() + p.psar + 0x200, 0); },
       "its list of discs is empty", "PbpFile:30"},
  };
  TempDir dir;
  const pbpfile::WrittenPbp one = pbpfile::writePbp({threeTrackDisc(Blocks::deflated)});
  const pbpfile::WrittenPbp three = pbpfile::writePbp(
      {threeTrackDisc(Blocks::deflated), threeTrackDisc(Blocks::stored, 1), threeTrackDisc(Blocks::deflated, 2)});
  for (const Hostile& c : cases) {
    // A fresh copy for each row, so that changes do not add up.
    pbpfile::WrittenPbp p = c.threeDiscs ? three : one;
    c.change(p);
    const std::string name = written(dir, "Bad.pbp", p);
    // Opens disc 1 even where disc 2 or 3 is the damaged one: the whole list is checked, whichever
    // disc is asked for.
    const std::string error = openError(name);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ":\n" << error;
    EXPECT_NE(error.find(name), std::string::npos) << c.what << ":\n" << error;
    EXPECT_NE(error.find(c.site), std::string::npos) << c.what << ":\n" << error;
  }
}

TEST(PbpImage, AnEncryptedEbootIsToldApartFromADamagedOne) {
  TempDir dir;
  pbpfile::WrittenPbp p = pbpfile::writePbp({threeTrackDisc(Blocks::deflated)});
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(40);
  // As a store eboot: the disc's header past its magic (table of contents, index) is ciphered.
  pbpfile::WrittenPbp ciphered = p;
  // The magic at the start of the disc is left as it was, so the file still passes as a PBP of
  // PlayStation discs and fails only at its tables.
  for (uint64_t i = p.discs[0] + 0x400; i < p.discs[0] + pbpfile::kDiscDataAt; ++i) {
    ciphered.bytes[i] = static_cast<uint8_t>(random());
  }
  const std::string error = openError(written(dir, "Store.pbp", ciphered));
  EXPECT_NE(error.find("Encrypted PBP file: " + dir.file("Store.pbp") +
                       "\nthis PBP is encrypted; only PBP files made from a disc can be read\nPbpFile:40"),
            std::string::npos)
      << error;
  // Only the table of contents scrambled: the plain index shows a damaged plain eboot.
  pbpfile::WrittenPbp damaged = p;
  // Setting the bits of 0x0A makes the low half of each byte 10 or more, which is never a BCD
  // digit, so all six entries are wrong whatever the generator gives. The index is untouched, and
  // that is what must lead to the other error.
  for (uint64_t i = tocEntry(p, 0); i < tocEntry(p, 6); ++i) damaged.bytes[i] = static_cast<uint8_t>(random() | 0x0A);
  EXPECT_NE(openError(written(dir, "Damaged.pbp", damaged)).find("Damaged table of contents in disc 1 of "),
            std::string::npos);
}

// The index stays plausible, so opening succeeds and the damage appears only when a block is
// inflated.
TEST(PbpImage, ADamagedBlockFailsOnEveryReadThatNeedsItAndNoOther) {
  TempDir dir;
  const pbpfile::DiscToWrite disc = threeTrackDisc(Blocks::deflated);
  pbpfile::WrittenPbp p = pbpfile::writePbp({disc});
  // Block 4 ends early: its stream is cut in half (its size halved).
  const uint16_t size = le16(p.bytes.data() + indexEntry(p, 4) + 4);
  // Only the length in the index changes, not the data. The two bytes go low first: a length of
  // 1000 would become 500, written as F4 01.
  put(p, indexEntry(p, 4) + 4, {static_cast<uint8_t>(size / 2), static_cast<uint8_t>(size / 2 >> 8)});
  // Block 6 holds the deflated bytes of the last block (7 sectors): too few for 16 sectors.
  std::memcpy(p.bytes.data() + indexEntry(p, 6), p.bytes.data() + indexEntry(p, 25), 8);
  PbpDiscSource source(written(dir, "Game.pbp", p), 0);
  // Twice, because a failed block must not be kept and served as good on the second read.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(readError(source, 70, 1).find("Damaged block in " + dir.file("Game.pbp") +
                                            "\nblock 4 of disc 1 (sectors 64 to 79) does not inflate"),
              std::string::npos);
  }
  // Sector 100 lies in block 100 / 16 = 6. It inflates without error but gives only 7 * 2352 =
  // 16464 bytes, so the size has to be checked as well.
  EXPECT_NE(readError(source, 100, 1).find("block 6 of disc 1 (sectors 96 to 111) restores 16464 bytes; its sectors need 37632"),
            std::string::npos);
  // Sectors 60 to 67 cross from good block 3 into damaged block 4, so the read fails as a whole.
  EXPECT_NE(readError(source, 60, 8).find("PbpFile:70"), std::string::npos);
  // Sectors 80 to 95 are block 5 alone, between the two damaged ones.
  EXPECT_EQ(readError(source, 80, 16), "no error");
  EXPECT_EQ(readSectors(source, 0, 64), sectorsOf(disc.sectors, 0, 64));
}

}  // namespace
}  // namespace kestrum::test
