/*
 * Checks how the text of cue sheets and CCD control files becomes a track list, and which error
 * comes out when it cannot. Some tests hand text straight to a parser through parseText and
 * parseError; others write an image and sheet into a temporary folder and go through openImage,
 * which also covers how the sheet is found. Track lists are compared as the text of describe, and
 * errors as one string of first message, file and line. Times in the lists include the two-second
 * lead-in, 150 frames at 75 frames a second.
 */
#include <gtest/gtest.h>

#include "disc/CCDParser.h"
#include "disc/CueParser.h"
#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Writes game.bin of the given number of frames and, if not empty, game.cue holding sheet.
std::string writeDisc(const TempDir& dir, uint32_t frames, const std::string& sheet, const char* sheetName = "game.cue") {
  writeFile(dir.file("game.bin"), patternImage(frames));
  // With empty text no sheet file is created at all, which is how a test gets a bare image.
  if (!sheet.empty()) writeFile(dir.file(sheetName), sheet);
  // This is the image's path, not the sheet's; a test that opens by the sheet builds that path
  // itself.
  return dir.file("game.bin");
}

// Gives the first message, the exception's file and its line as "message@file:line", so an
// expected string pins all three. An image that opens gives "no error", and an exception of
// another type escapes and fails the test.
std::string errorOf(const std::string& image) {
  try {
    openImage(image);
  } catch (const Exception& e) {
    return e.messages.front() + "@" + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

// The track list of a sheet's text over an image of the given number of frames.
template <class Parser>
std::vector<Track> parseText(const std::string& text, const std::string& sheetName, uint32_t frames) {
  // The order matters: parse reads the text alone, and finalize needs its tracks plus the end of
  // the disc to work out lengths and add the track 0 entry. For 40 frames that end is 150 + 40 =
  // 190 frames, or 00:02:40.
  Parser parser(text, sheetName);
  parser.parse();
  parser.finalize(CDTime::fromFrames(kLeadInFrames + frames));
  return parser.getTracks();
}

// The counterpart of errorOf for text without files: same string format, and an Exception from
// parsing or from finalizing is reported alike.
template <class Parser>
std::string parseError(const std::string& text, const std::string& sheetName, uint32_t frames) {
  try {
    parseText<Parser>(text, sheetName, frames);
  } catch (const Exception& e) {
    return e.messages.front() + "@" + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

}  // namespace

// Each line of describe is number, start, last frame and length. Track 0 stands for the whole disc
// and shows its end three times, 150 + 10 frames = 00:02:10. Track 1 ends at 00:02:09 because the
// last frame is inclusive.
TEST(TrackList, BareImageIsOneTrackAfterTheLeadIn) {
  TempDir dir;
  const auto disc = openImage(writeDisc(dir, 10, ""));
  EXPECT_EQ(describe(disc.tracks),
            "0 00:02:10 00:02:10 00:02:10\n"
            "0 00:02:00 00:02:09 00:00:10\n");
}

// Every track starts where the reader serves its INDEX 01 sector: file position + 00:02:00.
TEST(TrackList, CueSheetsOfOneFile) {
  // A track runs from its INDEX 01 to the frame before the next track's INDEX 01, so a pregap
  // counts towards the track before it. In the first case track 2 has INDEX 00 at frame 18 and
  // INDEX 01 at 20, and track 1 still gets 20 frames, ending at 00:02:19.
  struct Case {
    const char* what;
    const char* sheet;
    const char* expected;
  } cases[] = {
      {"three tracks, pregaps kept in the file",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 00 00:00:18\n    INDEX 01 00:00:20\n"
       "  TRACK 03 AUDIO\n    INDEX 00 00:00:28\n    INDEX 01 00:00:30\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:19 00:00:20\n"
       "2 00:02:20 00:02:29 00:00:10\n3 00:02:30 00:02:39 00:00:10\n"},
      {"a PREGAP line moves nothing",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:20\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:19 00:00:20\n2 00:02:20 00:02:39 00:00:20\n"},
      {"tabs, CR LF and no final line break",
       "FILE \"game.bin\" BINARY\r\n\tTRACK 01 MODE2/2352\r\n\t\tINDEX 01 00:00:00\r\n"
       "\tTRACK 02 AUDIO\r\n\t\tINDEX 01 00:00:25",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:24 00:00:25\n2 00:02:25 00:02:39 00:00:15\n"},
      {"a second TRACK line before INDEX 01 keeps the second number",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n  TRACK 05 MODE2/2352\n    INDEX 01 00:00:00\n",
       "0 00:02:40 00:02:40 00:02:40\n5 00:02:00 00:02:39 00:00:40\n"},
      {"REM and FLAGS are ignored",
       "FILE \"game.bin\" BINARY\nREM COMMENT x\n  TRACK 02 AUDIO\n  TRACK 01 MODE1/2352\n    FLAGS DCP\n"
       "    INDEX 01 00:00:00\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:39 00:00:40\n"},
      {"words in any letter case, and a TRACK line without a mode",
       "file \"game.bin\" binary\n  Track 01 mode2/2352\n    index 01 00:00:00\n"
       "  TRACK 02 Audio\n    Index 01 00:00:20\n  track 03\n    INDEX 01 00:00:30\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:19 00:00:20\n"
       "2 00:02:20 00:02:29 00:00:10\n3 00:02:30 00:02:39 00:00:10\n"},
      {"a UTF-8 byte order mark before the FILE line",
       "\xEF\xBB\xBF" "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:19 00:00:20\n2 00:02:20 00:02:39 00:00:20\n"},
      {"consecutive FILE lines naming the same file are one file",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "FILE \"game.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n",
       "0 00:02:40 00:02:40 00:02:40\n1 00:02:00 00:02:19 00:00:20\n2 00:02:20 00:02:39 00:00:20\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The image size of 40 frames is what gives each list its last track's length and the 00:02:40
    // of track 0.
    EXPECT_EQ(describe(parseText<CueParser>(c.sheet, "game.cue", 40)), c.expected);
  }
  // Opened by the sheet's name, the sheet's file is read over the file it names.
  TempDir dir;
  writeDisc(dir, 40, cases[0].sheet);
  const auto disc = openImage(dir.file("game.cue"));
  EXPECT_EQ(describe(disc.tracks), cases[0].expected);
  // The extension is that of the name that was opened, while the reader's file name is the image
  // the sheet points to.
  EXPECT_EQ(disc.extension, ".cue");
  EXPECT_EQ(disc.reader->getFileName(), dir.file("game.bin"));
}

// The text alone of a sheet of several files: each time is a position in its own file; the
// files are listed as named (a repeated FILE line is the same file), for the step that sizes them.
TEST(TrackList, CueSheetOfSeveralFilesAsText) {
  CueParser parser(
      "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n"
      "FILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\n"
      "FILE \"b.bin\" BINARY\n  TRACK 03 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:03:00\n",
      "disc.cue");
  // There is no finalize here, as the sizes of the files are unknown; the list therefore holds
  // just the three tracks of the text, without a track 0 entry.
  parser.parse();
  EXPECT_EQ(parser.getFileNames(), (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_EQ(parser.getFileLines(), (std::vector<unsigned>{1, 6}));
  const auto tracks = parser.getTracks();
  ASSERT_EQ(tracks.size(), 3u);
  // Each pair is start and INDEX 00, empty when the sheet gives none. Both are file positions plus
  // two seconds: track 3 has INDEX 01 at 00:03:00 in b.bin, giving 00:05:00.
  const char* expected[][2] = {{"00:02:00", ""}, {"00:02:00", "00:12:00"}, {"00:05:00", "00:03:00"}};
  // Each pair holds positions in the file list, for INDEX 01 first and INDEX 00 second. Track 2 is
  // {1, 0}: its INDEX 00 lies in a.bin and its INDEX 01 in b.bin.
  const size_t files[][2] = {{0, 0}, {1, 0}, {1, 1}};
  for (size_t t = 0; t < tracks.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(tracks[t].start.msfText(), expected[t][0]);
    EXPECT_EQ(tracks[t].index0.isSet() ? tracks[t].index0.msfText() : "", expected[t][1]);
    EXPECT_EQ(parser.getTrackFiles()[t].index1, files[t][0]);
    EXPECT_EQ(parser.getTrackFiles()[t].index0, files[t][1]);
  }
}

TEST(TrackList, SheetErrorsNameTheSheet) {
  struct Case {
    const char* what;
    const char* sheet;
    const char* expected;
  } cases[] = {
      {"empty sheet", "", "Error reading cue sheet @TrackParser:189"},
      {"ends after a TRACK line", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n",
       "Error reading cue sheet @TrackParser:189"},
      {"time text too short after TRACK", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00\n",
       "Time text \"00:00\" is too short: expected mm:ss:ff@TrackParser:330"},
      {"time text too short after a complete track",
       "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n    PREGAP 1\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n",
       "Time text \"1\" is too short: expected mm:ss:ff@TrackParser:330"},
      {"a track beyond the image", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n",
       "Track 2 starts at or after the end of the image@TrackParser:300"},
      {"cooked sectors", "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n",
       "Unsupported track mode MODE1/2048: only MODE1/2352, MODE2/2352 and AUDIO tracks can be served@TrackParser:330"},
      {"a big-endian file", "FILE \"game.bin\" MOTOROLA\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
       "Unsupported file type MOTOROLA: only BINARY files and audio files (WAVE, AIFF, FLAC, OGG, VORBIS, MP3) can be "
       "served@TrackParser:330"},
      {"a data track in an audio file", "FILE \"game.flac\" flac\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
       "Track 1 is a data track in the audio file game.flac: an audio file holds AUDIO tracks only@TrackParser:330"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = c.expected;
    const size_t at = expected.find("sheet @");
    // The sheet's name goes between "sheet " (six characters) and the "@", giving for example
    // "Error reading cue sheet game.cue@TrackParser:189". Expected texts without "sheet @" stay as
    // written.
    if (at != std::string::npos) expected.insert(at + 6, "game.cue");
    EXPECT_EQ(parseError<CueParser>(c.sheet, "game.cue", 40), expected);
  }
  // Found beside the image it describes, the sheet is named by its path.
  TempDir dir;
  writeDisc(dir, 40, cases[1].sheet);
  EXPECT_EQ(errorOf(dir.file("game.bin")), "Error reading cue sheet " + dir.file("game.cue") + "@TrackParser:189");
}

TEST(TrackList, ControlFiles) {
  TempDir dir;
  // 2000 frames are 26 seconds and 50 frames, so the disc ends at 00:28:50 with the lead-in. INDEX
  // values in a control file are plain frame counts: 1150 is 00:15:25, which puts track 2 at
  // 00:17:25.
  writeFile(dir.file("disc.img"), patternImage(2000));
  writeFile(dir.file("disc.CCD"),
            "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=1000\nINDEX 1=1150\n");
  const auto disc = openImage(dir.file("disc.CCD"));  // upper-case name opens disc.img
  EXPECT_EQ(disc.reader->getFileName(), dir.file("disc.img"));
  EXPECT_EQ(describe(disc.tracks),
            "0 00:28:50 00:28:50 00:28:50\n1 00:02:00 00:17:24 00:15:25\n2 00:17:25 00:28:49 00:11:25\n");

  // A control file wins over a cue sheet beside it, and is found from the image's name too.
  writeFile(dir.file("disc.cue"), "FILE \"disc.img\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  // The count tells which sheet was used: the control file gives two tracks plus track 0, whereas
  // the cue sheet would give only two entries.
  EXPECT_EQ(openImage(dir.file("disc.img")).tracks.size(), 3u);

  // Indented with tabs, as some tools write them.
  EXPECT_EQ(parseText<CCDParser>("[TRACK 1]\n\tINDEX 1=0\n[TRACK 2]\n\tINDEX 1=1150\n", "disc.ccd", 2000).size(), 3u);

  const char* noIndex1 = "[TRACK 1]\nINDEX 0=0\n[TRACK 2]\nINDEX 0=5\n";
  EXPECT_EQ(parseError<CCDParser>(noIndex1, "disc.ccd", 2000), "Error reading cue sheet disc.ccd@TrackParser:260");
  writeFile(dir.file("disc.CCD"), noIndex1);
  // The sound disc.cue is still in the folder, so this also shows that a faulty control file is an
  // error and not a reason to fall back to the cue sheet.
  EXPECT_EQ(errorOf(dir.file("disc.img")), "Error reading cue sheet " + dir.file("disc.CCD") + "@TrackParser:260");
}

TEST(TrackList, GarbageSheetsFailCleanly) {
  std::string garbage;
  uint32_t x = 12345;
  for (int i = 0; i < 100000; ++i) {
    // Unsigned arithmetic wraps at 32 bits, so the fixed seed yields the same bytes on every run;
    // the top byte of each value is used.
    x = x * 1103515245 + 12345;
    garbage += static_cast<char>(x >> 24);
  }
  garbage += "\nTRACK 01 MODE2/2352\n" + std::string(1 << 20, 'A');  // a huge last line
  // Which error comes out is left open; what counts is that the parser ends with an Exception.
  // Anything else thrown would escape parseError and fail the test.
  EXPECT_NE(parseError<CueParser>(garbage, "game.cue", 40), "no error");
  EXPECT_NE(parseError<CCDParser>(garbage, "game.ccd", 40), "no error");
  TempDir dir;
  writeDisc(dir, 40, garbage);  // larger than a sheet may be
  EXPECT_NE(errorOf(dir.file("game.cue")), "no error");
}
