// The kestrum command, run as a user runs it: its outputs, messages and exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/SectorFixtures.h"
#include "support/ContainerFixtures.h"
#include "drive/Disc.h"
#include "support/Fixtures.h"
#include <sndfile.h>

#include "support/AudioFiles.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

// One finished run of the tool. The texts are copies, so an earlier ToolRun stays valid when the
// next run truncates the log files.
struct ToolRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A file that does not exist gives an empty string, not an error.
std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts kestrum in folder with stdout and stderr going to files there (not a terminal).
pid_t start(const std::vector<std::string>& args, const std::string& folder, const std::string& logs) {
  // The child leaves only through execv or _exit, so it never runs the destructors of the test
  // process, which would remove the TempDir folders. Status 126 means the folder could not be
  // entered, 127 that the tool could not be started.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // The child has already changed to folder, so logs must be an absolute path. A relative
    // KESTRUM_TOOL would be looked up from there too.
    const int out = ::open((logs + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open((logs + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The pointers lead into args, which stays alive until execv replaces the process. execv finds
    // the end of the list by the null pointer.
    std::vector<char*> argv{const_cast<char*>(KESTRUM_TOOL)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KESTRUM_TOOL, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits without a time limit for the process that start returned. The logs are read only after it
// has ended, when they are complete.
ToolRun finish(pid_t pid, const std::string& logs) {
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ToolRun run;
  // Death by SIGKILL (9) gives 137. An exit with 130 and death by SIGINT (128 + 2) look the same
  // here, so the interrupt test checks the message as well.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.out = slurp(logs + "/out");
  run.err = slurp(logs + "/err");
  return run;
}

// Each test gets a fresh working folder and a second one for the logs. The resets in SetUp reach
// only the test process, since the tool runs in a process of its own.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  // Runs the tool to its end. A test that has to act while the tool is still running calls start
  // itself.
  ToolRun kestrum(const std::vector<std::string>& args) {
    return finish(start(args, dir.path(), logs.path()), logs.path());
  }
  TempDir dir;
  // Kept apart from dir, so that a listing of dir shows just the inputs and what the tool left
  // there.
  TempDir logs;
};

// Counts newlines, so a last line without one is not counted: "a\nb" gives 1.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(ToolTest, HelpDescribesEveryCommand) {
  const ToolRun run = kestrum({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* word :
       {"Usage: kestrum", "compress [--format ez|ebz|elzma|elzo|secm]", "decompress", "info", "verify", "hash [--dat",
        "--delete-source", "m3u [--force] FOLDER...", "compress [OPTIONS] PLAYLIST.m3u", "\n  formats\n",
        // The advice and the formats without a checksum, as the table's rows give them.
        "slowest to write; ez and elzo are many times\n      faster, secm only removes what ECM can restore).",
        "\n      .elzo and .secm files are said to carry no checksum. A playlist",
        "on purpose. .elzo\n      and .secm carry no checksum of their own: what the sectors carry is checked.\n"}) {
    EXPECT_NE(run.out.find(word), std::string::npos) << word;
  }
}

// The table's rows as scripts read them: name, extension, sectors of a block, writes.
TEST_F(ToolTest, FormatsListsTheCompressedFormatsAndWhetherThisBuildWritesThem) {
  const ToolRun run = kestrum({"formats"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "ebz\t.ebz\t150\twrites\nelzma\t.elzma\t200\twrites\nsecm\t.secm\t50\twrites\n"
            "elzo\t.elzo\t50\twrites\nez\t.ez\t100\twrites\n");
  EXPECT_EQ(kestrum({"formats", "game.bin"}).status, 2);
}

TEST_F(ToolTest, CompressesACollectionOnSeveralThreadsAsTheDriverDoesAndRestoresIt) {
  const auto a = mixedTrack(260), b = mixedTrack(75);
  writeFile(dir.file("a.bin"), a);
  writeFile(dir.file("b.bin"), b);
  TempDir reference;
  writeFile(reference.file("a.bin"), a);
  ASSERT_EQ(compressFile(reference.file("a.bin"), ".elzo").status, TrackToolStatus::done);

  ToolRun run = kestrum({"compress", "--format", "elzo", "--threads", "3", "a.bin", "b.bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("a.bin -> a.bin.elzo + a.bin.elzo.index: 611520 -> "), std::string::npos) << run.out;
  // Not a terminal: one line per file, no percentages (the two discs may be done at once).
  EXPECT_TRUE(run.err == "a.bin -> a.bin.elzo ...\nb.bin -> b.bin.elzo ...\n" ||
              run.err == "b.bin -> b.bin.elzo ...\na.bin -> a.bin.elzo ...\n")
      << run.err;
  EXPECT_EQ(readFile(dir.file("a.bin.elzo")), readFile(reference.file("a.bin.elzo")));
  EXPECT_EQ(readFile(dir.file("a.bin.elzo.index")), readFile(reference.file("a.bin.elzo.index")));

  std::remove(dir.file("a.bin").c_str());
  std::remove(dir.file("b.bin").c_str());
  run = kestrum({"decompress", "a.bin.elzo", "b.bin.elzo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("a.bin")), a);
  EXPECT_EQ(readFile(dir.file("b.bin")), b);
}

TEST_F(ToolTest, InfoPrintsTheTrackListAsTheOpenSequenceDoes) {
  writeFile(dir.file("game.bin"), mixedTrack(101));
  ASSERT_EQ(kestrum({"compress", "--format", "ez", "game.bin"}).status, 0);
  const ToolRun run = kestrum({"info", "game.bin.ez"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Format: .ez compressed track\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Interface"), std::string::npos) << run.out;  // no class names
  EXPECT_NE(run.out.find("  game.bin.ez (data, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  game.bin.ez.index (index)\n"), std::string::npos) << run.out;
  // 101 sectors from 00:02:00, its one track numbered 1; the lead-out at frame 251 = 00:03:26.
  EXPECT_NE(run.out.find("Tracks:\n"
                         "  Track    Type   Start     End       Length\n"
                         "  1        data   00:02:00  00:03:25  00:01:26\n"
                         "  Lead-out        00:03:26\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ToolTest, InfoShowsTheFileBehindEachTrackOfASheet) {
  writeFile(dir.file("Game (Track 1).bin"), mixedTrack(100));
  writeFile(dir.file("Game (Track 2).bin"), mixedTrack(200));
  writeFile(dir.file("Game.cue"),
            "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
  // Track 1 runs on through the gap at the head of track 2's file: 100 + 150 = 250 sectors, shown
  // as 00:03:25. Track 2 keeps 200 - 150 = 50. With the 150 frames before the first track, the
  // lead-out is at 150 + 300 = 450, which is 00:06:00.
  const ToolRun run = kestrum({"info", "Game.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Track 2's INDEX 01 is 150 sectors into its file, which starts after track 1's 100.
  EXPECT_NE(run.out.find("  1        data   00:02:00  00:05:24  00:03:25\n"
                         "  2        audio  00:05:25  00:05:74  00:00:50\n"
                         "  Lead-out        00:06:00\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Track files:\n"
                         "  Track    File (format)\n"
                         "  1        Game (Track 1).bin (raw)\n"
                         "  2        Game (Track 2).bin (raw)\n"),
            std::string::npos)
      << run.out;
}

// Each kind of image the plug-in opens, named as such in info's lines and its JSON, each file
// with the format it is read as.
TEST_F(ToolTest, InfoNamesEveryKindOfImageAndTheFormatOfEachFile) {
  writeFile(dir.file("raw.bin"), mixedTrack(40));
  writeFile(dir.file("iso.iso"), std::vector<uint8_t>(20 * 2048, 0x20));  // 2048-byte sectors
  writeFile(dir.file("bare.bin.ecm"), ecmOf(mixedTrack(30)));
  writeFile(dir.file("sheet.bin.ecm"), ecmOf(mixedTrack(30)));
  writeFile(dir.file("Ecm.cue"), "FILE \"sheet.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("track.bin"), mixedTrack(40));
  ASSERT_EQ(kestrum({"compress", "--format", "elzo", "track.bin"}).status, 0);
  writeFile(dir.file("chd.bin"), mixedTrack(40));
  writeFile(dir.file("Chd.cue"), "FILE \"chd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  ASSERT_EQ(kestrum({"compress", "--format", "chd", "Chd.cue"}).status, 0);
  const struct {
    const char* image;
    const char* kind;
    const char* file;
    const char* format;
  } cases[] = {
      {"raw.bin", "raw image (2352-byte sectors)", "raw.bin", "raw"},
      {"iso.iso", "ISO image (2048-byte sectors)", "iso.iso", "ISO"},
      {"bare.bin.ecm", "ECM image (whole file)", "bare.bin.ecm", ".ecm"},
      {"Ecm.cue", "sheet and the data files it names", "sheet.bin.ecm", ".ecm"},
      {"track.bin.elzo", ".elzo compressed track", "track.bin.elzo", ".elzo"},
      {"Chd.chd", "CHD image", "Chd.chd", "CHD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const ToolRun lines = kestrum({"info", c.image});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_NE(lines.out.find(std::string("Format: ") + c.kind + "\n"), std::string::npos) << lines.out;
    const ToolRun json = kestrum({"info", "--json", c.image});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string("\"format\":\"") + c.kind + "\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find(std::string("{\"name\":\"") + c.file + "\",\"format\":\"" + c.format + "\""),
              std::string::npos)
        << json.out;
  }
  // A sheet of a file that is not raw tells each file's format, as its track's.
  const ToolRun sheet = kestrum({"info", "Ecm.cue"});
  EXPECT_NE(sheet.out.find("  sheet.bin.ecm (.ecm, 70560 bytes restored)\n"), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.out.find("  1        sheet.bin.ecm (.ecm)\n"), std::string::npos) << sheet.out;
}

// The 160 sectors make four blocks of 50, 50, 50 and 10. Block 1 therefore holds sectors 50 to 99,
// and with the 150 frames before the track those are frames 200 to 249, the 00:02:50 to 00:03:24
// of the message.
TEST_F(ToolTest, VerifyReportsEachDamagedBlockWithItsPosition) {
  writeFile(dir.file("game.bin"), mixedTrack(160));
  ASSERT_EQ(kestrum({"compress", "--format", "secm", "game.bin"}).status, 0);
  ToolRun run = kestrum({"verify", "game.bin.secm"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("160 sectors read, no damage found"), std::string::npos);

  const auto index = readIndex(dir.file("game.bin.secm.index"));
  auto data = readFile(dir.file("game.bin.secm"));
  // Block 1 takes the bytes from index[1] up to index[2], so this flips one bit 100 bytes into it
  // and leaves the other blocks and the index file as they were.
  data[index[1] + 100] ^= 0x01;
  writeFile(dir.file("game.bin.secm"), data);
  run = kestrum({"verify", "game.bin.secm"});
  EXPECT_EQ(run.status, 1);
  const std::string expected = "kestrum: game.bin.secm: damaged block 1 (sectors 00:02:50 to 00:03:24, bytes " +
                               std::to_string(index[1]) + " to " + std::to_string(index[2]) + " of the data file): ";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  // The second search starts 30 characters into the message, just past its own "damaged block 1",
  // which begins at character 24. Leaving out the first letter also catches a line that starts
  // with "Damaged".
  EXPECT_EQ(run.err.find("amaged block 1", run.err.find(expected) + 30), std::string::npos) << run.err;  // said once
  EXPECT_NE(run.err.find("1 of 4 blocks damaged"), std::string::npos) << run.err;
}

// An image is verified as the plug-in opens it: a sheet's file named .iso that the sheet takes
// for raw sectors is read as raw sectors, and a bare track whose sheet beside it has a wrong
// track list does not open, so it is not sound, though each of its sectors still reads.
TEST_F(ToolTest, VerifyReadsEachFileAsThePlugInOpensIt) {
  writeFile(dir.file("data.iso"), std::vector<uint8_t>(20 * 2048, 0x20));  // 17.4 raw sectors, 20 of 2048 bytes
  writeFile(dir.file("Iso.cue"), "FILE \"data.iso\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const ToolRun iso = kestrum({"verify", "Iso.cue"});
  EXPECT_EQ(iso.status, 0) << iso.err;
  EXPECT_NE(iso.out.find("data.iso: 18 sectors read, no damage found\n"), std::string::npos) << iso.out;

  writeFile(dir.file("g.bin"), mixedTrack(40));
  writeFile(dir.file("g.cue"), "FILE \"g.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 01 09:00:00\n");
  const ToolRun run = kestrum({"verify", "g.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("g.bin: 40 sectors read, no damage found\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("kestrum: g.bin: Track 2 starts at or after the end of the image"), std::string::npos)
      << run.err;
  // The sheet itself: its file still read on its own, and the sheet's error told.
  const ToolRun sheet = kestrum({"verify", "g.cue"});
  EXPECT_EQ(sheet.status, 1);
  EXPECT_NE(sheet.out.find("g.bin: 40 sectors read, no damage found\n"), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.err.find("kestrum: g.cue: Track 2 starts at or after the end of the image"), std::string::npos)
      << sheet.err;
  writeFile(dir.file("g.cue"), "FILE \"g.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  EXPECT_EQ(kestrum({"verify", "g.bin"}).status, 0);
}

TEST_F(ToolTest, EveryFailureIsOneLineAndANonZeroStatus) {
  writeFile(dir.file("plain.bin"), patternImage(3));
  writeFile(dir.file("empty.bin"), std::string());
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"compress", "--format", "ebz", "missing.bin"}, 1, "kestrum: missing.bin: Cannot open file: missing.bin: No such file or directory\n"},
      {{"compress", "--format", "ebz", "empty.bin"},
       1,
       "kestrum: empty.bin: an empty file, not a disc image; skipped\n"},
      {{"decompress", "plain.bin"},
       1,
       "kestrum: plain.bin: not a compressed track (.ez, .ebz, .elzma, .elzo or .secm)\n"},
      {{"decompress", "plain.bin.ez"}, 1, "kestrum: plain.bin.ez: Cannot open file: plain.bin.ez: No such file or directory\n"},
      {{"info", "missing.cue"}, 1, nullptr},

      {{"compress", "--format", "zip", "plain.bin"},
       2,
       "kestrum: unknown format 'zip' (ez, ebz, elzma, elzo, secm or chd)\n"},
      {{"frobnicate"}, 2, nullptr},
      {{}, 2, nullptr},
  };
  for (const auto& c : cases) {
    const ToolRun run = kestrum(c.args);
    const std::string what = c.args.empty() ? "(nothing)" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(run.status, c.status) << what;
    ASSERT_FALSE(run.err.empty()) << what;
    EXPECT_EQ(run.err.rfind("kestrum: ", 0), 0u) << what;
    if (c.status == 1) {
      EXPECT_EQ(lineCount(run.err), 1) << what << ": " << run.err;
    }
    if (c.message) {
      EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message) << what;
    }
  }
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"empty.bin", "plain.bin"}));
}

TEST_F(ToolTest, DataThatDoesNotCompressIsRefusedWithAHint) {
  std::vector<uint8_t> noise(2352 * 160);  // an .ebz block of it would outgrow its place
  uint32_t x = 1;
  // The fixed start value gives the same bytes in every run. x wraps at 32 bits, and the top byte
  // is taken because the low bits of such a generator repeat after a short period.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  writeFile(dir.file("noise.bin"), noise);
  ToolRun run = kestrum({"compress", "--format", "ebz", "noise.bin"});
  EXPECT_EQ(run.status, 1);
  // Picks the last line, since progress lines may come before it. Starting at size - 2 steps over
  // the final newline: in "A\nB\n" the search starts at 2 and finds the newline at 1, which leaves
  // "B\n". With a single line nothing is found and npos + 1 = 0 keeps all of it.
  const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
  EXPECT_EQ(last,
            "kestrum: noise.bin: BZCompress error (a block of this track does not compress enough for this format; "
            ".ez and .secm can store it)\n");
  // The refusal comes from inside the compression, after work on the file has begun, and still no
  // partial output stays.
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"noise.bin"}));
  run = kestrum({"compress", "--format", "ez", "noise.bin"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Writes a Redump-style DAT of one game from the files' real hashes (its sheet among them),
// computed by Python's own zlib and hashlib (not by the code under test).
void writeDat(const std::string& datName, const std::string& game, const std::vector<std::string>& files) {
  // The paths and the game name are put between single quotes for the shell and go into the XML
  // unescaped, so they must not contain quotes, ampersands or angle brackets. The second game
  // gives the search an entry that must not match.
  std::string script =
      "import hashlib, os, sys, zlib\n"
      "out = ['<?xml version=\"1.0\"?>', '<datafile>', '  <game name=\"%s\">' % sys.argv[2]]\n"
      "for path in sys.argv[3:]:\n"
      "    data = open(path, 'rb').read()\n"
      "    out.append('    <rom name=\"%s\" size=\"%d\" crc=\"%08x\" md5=\"%s\" sha1=\"%s\"/>' % (\n"
      "        os.path.basename(path), len(data), zlib.crc32(data), hashlib.md5(data).hexdigest(),\n"
      "        hashlib.sha1(data).hexdigest()))\n"
            "out += ['  </game>', '  <game name=\"Other Game\"><rom name=\"x.bin\" size=\"1\" crc=\"12345678\"/></game>',\n"
      "        '</datafile>']\n"
      "open(sys.argv[1], 'w').write('\\n'.join(out) + '\\n')\n";
  // The script gets a folder of its own, so it does not turn up among the files a test lists or
  // hashes.
  TempDir scriptDir;
  writeFile(scriptDir.file("dat.py"), script);
  std::string command = "python3 '" + scriptDir.file("dat.py") + "' '" + datName + "' '" + game + "'";
  for (const auto& f : files) command += " '" + f + "'";
  // A failed ASSERT leaves only this function. The calling test is marked as failed but goes on.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(ToolTest, WholeDiscCompressedWithDeleteSourceStillHashesToItsGame) {
  const std::vector<std::string> names = {"Game (Track 1).bin", "Game (Track 2).bin", "Game (Track 3).bin"};
  const std::vector<uint32_t> sizes = {260, 230, 175};
  std::string sheet;
  for (size_t i = 0; i < names.size(); ++i) {
    writeFile(dir.file(names[i]), mixedTrack(sizes[i]));
    sheet += "FILE \"" + names[i] + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) +
             (i == 0 ? " MODE2/2352\n    INDEX 01 00:00:00\n" : " AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n");
  }
  writeFile(dir.file("Game.cue"), sheet);
  std::vector<std::string> paths;
  for (const auto& n : names) paths.push_back(dir.file(n));
  paths.push_back(dir.file("Game.cue"));
  writeDat(dir.file("redump.dat"), "Test Game (Europe)", paths);
  const std::string rawInfo = kestrum({"info", "Game.cue"}).out;

  ToolRun run = kestrum({"compress", "--delete-source", "Game.cue"});  // as the README gives it: .elzma
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& n : names) {
    EXPECT_FALSE(fileExists(dir.file(n))) << n;
    EXPECT_TRUE(fileExists(dir.file(n + ".elzma.index"))) << n;
    EXPECT_NE(run.out.find(n + " removed: " + n + ".elzma reads back identical\n"), std::string::npos) << run.out;
  }
  EXPECT_EQ(readFile(dir.file("Game.cue")), std::vector<uint8_t>(sheet.begin(), sheet.end()));

  run = kestrum({"info", "Game.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Format: sheet and the data files it names\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  3        Game (Track 3).bin.elzma (.elzma)\n"), std::string::npos) << run.out;
  const auto tracklist = [](const std::string& text) { return text.substr(text.find("Tracks:")); };
  EXPECT_EQ(tracklist(run.out).substr(0, 100), tracklist(rawInfo).substr(0, 100));
  run = kestrum({"verify", "Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Game.cue: 3 files, 3 tracks, no damage found"), std::string::npos) << run.out;

  run = kestrum({"hash", "--dat", "redump.dat", "Game.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Game (Track 2).bin  size 540960  crc32 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nTest Game (Europe): matches\n1 disc: 1 match, 0 differ, 0 not in the DAT, 0 unreadable\n"),
            std::string::npos)
      << run.out;

  // Restored, track 2 changed by one byte: the verdict names it, and only it.
  run = kestrum({"decompress", "Game.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto track2 = readFile(dir.file(names[1]));
  ASSERT_EQ(track2, mixedTrack(230));
  track2[100000] ^= 0x01;
  writeFile(dir.file(names[1]), track2);
  run = kestrum({"hash", "--dat", "redump.dat", "Game.cue"});
  EXPECT_EQ(run.status, 1);
  const size_t verdict = run.out.find("\nTest Game (Europe): differs: Game (Track 2).bin (crc ");
  ASSERT_NE(verdict, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Track 1", verdict), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Track 3", verdict), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");

  // The tracks match, the sheet does not: the sheet is named.
  track2[100000] ^= 0x01;
  writeFile(dir.file(names[1]), track2);
  writeFile(dir.file("Game.cue"), sheet + "REM edited\n");
  run = kestrum({"hash", "--dat", "redump.dat", "Game.cue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\nTest Game (Europe): differs: Game.cue (size " + std::to_string(sheet.size() + 11) +
                         ", the DAT has " + std::to_string(sheet.size())),
            std::string::npos)
      << run.out;
  writeFile(dir.file("Game.cue"), sheet);

  // Databases that cannot help: not XML (status 2, said before any file is hashed), and no
  // game with these files.
  writeFile(dir.file("broken.dat"), std::string("<datafile><game name=\"x\">"));
  run = kestrum({"hash", "--dat", "broken.dat", "Game.cue"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("kestrum: broken.dat: Not an XML disc database: broken.dat: "), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(lineCount(run.err), 1) << run.err;
  writeFile(dir.file("other.dat"), std::string("<datafile><game name=\"y\"><rom name=\"y.bin\" size=\"3\" "
                                               "crc=\"01234567\"/></game></datafile>"));
  run = kestrum({"hash", "--dat", "other.dat", "Game.cue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("\nGame.cue: not in the DAT\n"), std::string::npos) << run.out;
}

TEST_F(ToolTest, CloneCDImageCompressedAndRestoredThroughItsControlFile) {
  const auto image = mixedTrack(130);
  writeFile(dir.file("disc.img"), image);
  writeFile(dir.file("disc.ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"));
  ToolRun run = kestrum({"compress", "--format", "secm", "--delete-source", "disc.ccd"});
  ASSERT_EQ(run.status, 0) << run.err;
  // --delete-source removes the image and keeps the control file that was given on the command
  // line. Both following commands start from that control file.
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"disc.ccd", "disc.img.secm", "disc.img.secm.index"}));
  run = kestrum({"info", "disc.ccd"});
  EXPECT_NE(run.out.find("  1        disc.img.secm (.secm)\n"), std::string::npos) << run.out;
  run = kestrum({"decompress", "disc.ccd"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("disc.img")), image);
}

// A sheet whose tracks are compressed in other formats converts to the format asked: each new
// file gives the raw track back, the old copies (data and index) go only with --delete-source
// and once the new ones read back identical, and a track in that format already is left.
TEST_F(ToolTest, TracksCompressedInOtherFormatsConvertToTheFormatAsked) {
  const std::vector<std::vector<uint8_t>> tracks{mixedTrack(230), mixedTrack(75), mixedTrack(40)};
  const std::vector<std::string> formats{".elzma", ".ebz", ".ez"};
  std::string sheet;
  for (size_t t = 0; t < tracks.size(); ++t) {
    const std::string name = "t" + std::to_string(t + 1) + ".bin";
    writeFile(dir.file(name), tracks[t]);
    ASSERT_EQ(compressFile(dir.file(name), formats[t]).status, TrackToolStatus::done);
    std::remove(dir.file(name).c_str());
    sheet += "FILE \"" + name + "\" BINARY\n  TRACK 0" + std::to_string(t + 1) + " MODE2/2352\n    INDEX 01 00:00:00\n";
  }
  writeFile(dir.file("disc.cue"), sheet);
  ToolRun run = kestrum({"compress", "--format", "ez", "--threads", "3", "--delete-source", "disc.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("t3.bin.ez: already compressed (.ez)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("t1.bin.elzma.index removed: t1.bin.ez reads back identical"), std::string::npos) << run.out;
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"disc.cue", "t1.bin.ez", "t1.bin.ez.index", "t2.bin.ez",
                                                              "t2.bin.ez.index", "t3.bin.ez", "t3.bin.ez.index"}));
  run = kestrum({"decompress", "disc.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (size_t t = 0; t < tracks.size(); ++t) EXPECT_EQ(readFile(dir.file("t" + std::to_string(t + 1) + ".bin")), tracks[t]);
  // One track named alone, into .elzo; again, the finished copy is skipped.
  run = kestrum({"compress", "--format", "elzo", "t2.bin.ez"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(pathExists(dir.file("t2.bin.elzo")) && pathExists(dir.file("t2.bin.ez")));
  run = kestrum({"compress", "--format", "elzo", "t2.bin.ez"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("t2.bin.elzo exists already, skipped"), std::string::npos) << run.out;
  // A whole-image .ecm, named by its one-file sheet, into .elzo.
  writeFile(dir.file("one.cue"), std::string("FILE \"one.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
  writeFile(dir.file("one.bin.ecm"), ecmOf(tracks[0]));
  run = kestrum({"compress", "--format", "elzo", "--delete-source", "one.cue"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(pathExists(dir.file("one.bin.ecm")));
  run = kestrum({"decompress", "one.bin.elzo"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("one.bin")), tracks[0]);
}

TEST_F(ToolTest, AFileOfNoWholeSectorsIsNotADiscAndIsKept) {
  // A partial last sector would come back as a whole one: not a disc image, so it is skipped.
  auto odd = mixedTrack(60);
  odd.resize(odd.size() - 100);
  writeFile(dir.file("odd.bin"), odd);
  const ToolRun run = kestrum({"compress", "--format", "ez", "--delete-source", "odd.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrum: odd.bin: not a disc image: its 141020 bytes are not a whole number of 2352-byte "
                     "sectors; skipped\n");
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"odd.bin"});
  EXPECT_EQ(readFile(dir.file("odd.bin")), odd);
}

TEST_F(ToolTest, InterruptLeavesNoPartialOutputAndOlderFilesAsTheyWere) {
  // Four-bit noise through LZMA on one thread: slow enough to be caught half-way, yet it
  // compresses enough for the format (full noise would fail on its own).
  std::mt19937 random(3);
  std::vector<uint8_t> track(size_t{3000} * 2352);
  for (auto& byte : track) byte = static_cast<uint8_t>(random() & 0x0F);
  writeFile(dir.file("game.bin"), track);
  // Stands where the new index would go. Without --force the run would be refused because of it,
  // and at the end its content must still be the old one.
  writeFile(dir.file("game.bin.elzma.index"), std::string("an older index"));

  const pid_t pid =
      start({"compress", "--format", "elzma", "--threads", "1", "--force", "game.bin"}, dir.path(), logs.path());
  // Interrupt as soon as the temporary output exists.
  bool writing = false;
  // Polls for up to about 10 seconds for a name with ".kestrum-" in it. A fixed delay could miss
  // the short time between the start and the end of the writing.
  for (int i = 0; i < 20000 && !writing; ++i) {
    for (const auto& name : listFolder(dir.path())) writing = writing || name.find(".kestrum-") != std::string::npos;
    if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(writing);
  ::kill(pid, SIGINT);
  const ToolRun run = finish(pid, logs.path());
  // 130 is 128 + SIGINT (2). The message checked next shows that the tool handled the signal
  // itself and was not simply killed by it.
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_NE(run.err.find("kestrum: game.bin: interrupted, nothing written\n"), std::string::npos) << run.err;
  // Neither a temporary nor a new .elzma file is there, and the source is kept.
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.elzma.index"}));
  EXPECT_EQ(readFile(dir.file("game.bin.elzma.index")),
            std::vector<uint8_t>({'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'i', 'n', 'd', 'e', 'x'}));
}

TEST_F(ToolTest, AFifoAsInputIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(dir.file("pipe.bin").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.bin.ez").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.file("pipe.dat").c_str(), 0644), 0);
  writeFile(dir.file("game.bin"), patternImage(3));
  // The arguments, and the file refused.
  const std::pair<std::vector<std::string>, std::string> commands[] = {
      {{"info", "pipe.bin"}, "pipe.bin"},
      {{"verify", "pipe.bin"}, "pipe.bin"},
      {{"compress", "--format", "ez", "pipe.bin"}, "pipe.bin"},
      {{"decompress", "pipe.bin.ez"}, "pipe.bin.ez"},
      {{"hash", "pipe.bin"}, "pipe.bin"},
      {{"hash", "--dat", "pipe.dat", "game.bin"}, "pipe.dat"}};
  for (const auto& [args, input] : commands) {
    const pid_t pid = start(args, dir.path(), logs.path());
    // A run blocked on the FIFO is stopped after a few seconds, and the test fails.
    int raw = 0;
    pid_t done = 0;
    for (int i = 0; i < 500 && done == 0; ++i) {
      done = ::waitpid(pid, &raw, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &raw, 0);
      ADD_FAILURE() << args[0] << " " << input << " still blocked after 5 s";
      continue;
    }
    // A database that cannot be read ends hash --dat with status 2; every other failure is 1.
    EXPECT_EQ(WEXITSTATUS(raw), input == "pipe.dat" ? 2 : 1) << args[0];
    const std::string err = slurp(logs.file("err"));
    EXPECT_EQ(err, "kestrum: " + input + ": Cannot open file: " + input +
                       ": is a FIFO (named pipe), not a regular file\n")
        << args[0];
  }
}

TEST_F(ToolTest, ExistingOutputsAreKeptUnlessForced) {
  writeFile(dir.file("game.bin"), mixedTrack(120));
  writeFile(dir.file("game.bin.ez.index"), std::string("keep me"));
  ToolRun run = kestrum({"compress", "--format", "ez", "game.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrum: game.bin: game.bin.ez.index exists already; it is kept (--force replaces it)\n");
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.ez.index"}));
  EXPECT_EQ(readFile(dir.file("game.bin.ez.index")), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

  run = kestrum({"compress", "--format", "ez", "--force", "game.bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto original = readFile(dir.file("game.bin"));
  // A finished output is skipped with success; one that is not (another size) is kept, a failure.
  run = kestrum({"decompress", "game.bin.ez"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "game.bin.ez: game.bin exists already, skipped (--force writes it again)\n");
  writeFile(dir.file("game.bin"), std::string("older"));
  run = kestrum({"decompress", "game.bin.ez"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kestrum: game.bin.ez: game.bin exists already; it is kept (--force replaces it)\n");
  run = kestrum({"decompress", "--force", "game.bin.ez"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readFile(dir.file("game.bin")), original);
}

TEST_F(ToolTest, AStaleTemporaryGoesButOneARunningProcessHoldsStays) {
  writeFile(dir.file("game.bin"), mixedTrack(120));
  // Left by a killed run: nobody holds its lock.
  writeFile(dir.file("game.bin.ez.kestrum-AbC123"), std::string("stale"));
  // Being written by a running process: it holds the lock (a child, as another run would).
  writeFile(dir.file("game.bin.ez.index.kestrum-XyZ789"), std::string("in use"));
  // The pipe orders the two processes: the child writes its byte only once it holds the lock, and
  // the parent's read blocks until then. Without it the tool could run before the lock is taken
  // and treat the file as stale.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    // Opened in the child, so the lock belongs to a file description that the test process does
    // not share. When the child is killed, the lock goes with it.
    const int fd = ::open(dir.file("game.bin.ez.index.kestrum-XyZ789").c_str(), O_RDWR);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // Of another output: never touched.
  writeFile(dir.file("other.bin.ez.kestrum-Qwe456"), std::string("not ours"));

  const ToolRun run = kestrum({"compress", "--format", "ez", "game.bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  // AbC123 is gone, for nobody held its lock. XyZ789 stays because of the lock, Qwe456 because it
  // belongs to the output of another track.
  EXPECT_EQ(listFolder(dir.path()),
            (std::vector<std::string>{"game.bin", "game.bin.ez", "game.bin.ez.index",
                                      "game.bin.ez.index.kestrum-XyZ789", "other.bin.ez.kestrum-Qwe456"}));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Its holder is gone: the next run that writes that output removes it.
  EXPECT_EQ(kestrum({"compress", "--format", "ez", "--force", "game.bin"}).status, 0);
  // The run above needed --force, since the first one had already written both outputs. Qwe456 has
  // no holder either, but its output was not written, so it stays again.
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.ez", "game.bin.ez.index",
                                                              "other.bin.ez.kestrum-Qwe456"}));
}

TEST_F(ToolTest, HashOfASheetWithAMissingFileHashesTheOthersAndNamesIt) {
  writeFile(dir.file("Game (Track 1).bin"), mixedTrack(80));
  writeFile(dir.file("Game (Track 3).bin"), mixedTrack(40));
  std::string sheet;
  for (int t = 1; t <= 3; ++t) {
    sheet += "FILE \"Game (Track " + std::to_string(t) + ").bin\" BINARY\n  TRACK 0" + std::to_string(t) +
             (t == 1 ? " MODE2/2352\n" : " AUDIO\n") + "    INDEX 01 00:00:00\n";
  }
  writeFile(dir.file("Game.cue"), sheet);
  writeDat(dir.file("redump.dat"), "Game", {dir.file("Game (Track 1).bin"), dir.file("Game (Track 3).bin")});
  for (const bool withDat : {false, true}) {
    const ToolRun run = withDat ? kestrum({"hash", "--dat", "redump.dat", "Game.cue"}) : kestrum({"hash", "Game.cue"});
    EXPECT_EQ(run.status, 1);
    // The two tracks there and the sheet; with the DAT, the verdict and the summary.
    EXPECT_EQ(lineCount(run.out), withDat ? 5 : 3) << run.out;
    if (withDat) {
      EXPECT_NE(run.out.find("\nGame: missing Game (Track 2).bin\n"), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.out.rfind("Game (Track 1).bin  size 188160  crc32 ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nGame (Track 3).bin  size 94080  crc32 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nGame.cue  size " + std::to_string(sheet.size()) + "  crc32 "), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.rfind("kestrum: Game.cue: Cannot open file: Game (Track 2).bin: No such file or directory: "
                            "It is named in the cue sheet Game.cue",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
  }
}

// Sheets as Redump writes them (CR LF, its file names), made into CHDs by chdman and
// decompressed: the same files come back byte for byte, and hash --dat finds the game, sheet
// included, straight from the CHD.
TEST_F(ToolTest, AChdDecompressesToRedumpsFilesAndSheet) {
  const struct {
    int tracks;
    const char* firstFile;
  } cases[] = {{1, "Game.bin"}, {3, "Game (Track 1).bin"}, {10, "Game (Track 01).bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tracks);
    TempDir made;
    std::vector<std::string> files;
    std::string sheet;
    for (int t = 1; t <= c.tracks; ++t) {
      char number[16];
      std::snprintf(number, sizeof number, c.tracks >= 10 ? "%02d" : "%d", t);
      const std::string file = c.tracks == 1 ? "Game.bin" : "Game (Track " + std::string(number) + ").bin";
      files.push_back(file);
      // Data first, then audio tracks with their two-second pregap stored in their file.
      writeFile(made.file(file), mixedTrack(t == 1 ? 300 : 160 + 10 * static_cast<uint32_t>(t)));
      char track[16];
      std::snprintf(track, sizeof track, "%02d", t);
      sheet += "FILE \"" + file + "\" BINARY\r\n  TRACK " + track + (t == 1 ? " MODE2/2352\r\n" : " AUDIO\r\n") +
               (t == 1 ? "" : "    INDEX 00 00:00:00\r\n") + "    INDEX 01 " + (t == 1 ? "00:00:00" : "00:02:00") +
               "\r\n";
    }
    EXPECT_EQ(files.front(), c.firstFile);
    writeFile(made.file("Game.cue"), sheet);
    const std::string chdman = "chdman createcd -i '" + made.file("Game.cue") + "' -o '" + dir.file("Game.chd") +
                               "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(chdman.c_str()), 0);
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(made.file(f));
    paths.push_back(made.file("Game.cue"));
    writeDat(dir.file("redump.dat"), "Game (Europe)", paths);

    ToolRun run = kestrum({"hash", "--dat", "redump.dat", "Game.chd"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nGame (Europe): matches\n"), std::string::npos) << run.out;

    run = kestrum({"decompress", "Game.chd"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& f : files) EXPECT_EQ(readFile(dir.file(f)), readFile(made.file(f))) << f;
    EXPECT_EQ(readFile(dir.file("Game.cue")), readFile(made.file("Game.cue")));
    run = kestrum({"hash", "--dat", "redump.dat", "Game.cue"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& f : listFolder(dir.path())) std::remove(dir.file(f).c_str());
  }
}

// The listing shows which format was chosen: only .elzma files appear beside the source. The help
// text has to name the same default.
TEST_F(ToolTest, CompressWithoutAFormatTakesTheBestCompressingOne) {
  writeFile(dir.file("game.bin"), mixedTrack(120));
  const ToolRun run = kestrum({"compress", "game.bin"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.elzma", "game.bin.elzma.index"}));
  EXPECT_NE(kestrum({"--help"}).out.find("Without --format: elzma, the format that makes the"), std::string::npos);
}

// A Redump disc in folder (its raw files and Game.cue), and the sheet of the same disc with
// its audio tracks as FLAC files (written into flacFolder when not empty).
struct FlacDisc {
  std::string rawSheet;
  std::string flacSheet;
};
FlacDisc writeFlacDisc(const TempDir& dir, const std::string& flacFolder) {
  FlacDisc disc;
  writeFile(dir.file("Game (Track 1).bin"), mixedTrack(80));
  if (!flacFolder.empty()) writeFile(dir.file(flacFolder + "/Game (Track 1).bin"), mixedTrack(80));
  for (int t = 1; t <= 3; ++t) {
    const std::string track = "Game (Track " + std::to_string(t) + ")";
    const std::string mode = t == 1 ? " MODE2/2352\r\n" : " AUDIO\r\n";
    const std::string indexes = t == 1 ? "    INDEX 01 00:00:00\r\n" : "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n";
    disc.rawSheet += "FILE \"" + track + ".bin\" BINARY\r\n  TRACK 0" + std::to_string(t) + mode + indexes;
    disc.flacSheet += "FILE \"" + track + (t == 1 ? ".bin\" BINARY" : ".flac\" WAVE") + "\r\n  TRACK 0" +
                      std::to_string(t) + mode + indexes;
    if (t == 1) continue;
    const std::vector<int16_t> samples = musicLikeSamples(t == 2 ? 300 * 588 : 250 * 588, static_cast<uint32_t>(t));
    writeFile(dir.file(track + ".bin"), cdAudioBytes(samples));
    if (!flacFolder.empty()) {
      writeAudioFile(dir.file(flacFolder + "/" + track + ".flac"), samples, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    }
  }
  writeFile(dir.file("Game.cue"), disc.rawSheet);
  if (!flacFolder.empty()) writeFile(dir.file(flacFolder + "/Game.cue"), disc.flacSheet);
  return disc;
}

// The track files' lines of `hash SHEET`, without where they came from (the sheets differ).
std::string trackHashesOf(const ToolRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  std::string lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (line.find(".cue  size") != std::string::npos) continue;
    lines += line.substr(0, line.find("  (from ")) + "\n";
  }
  return lines;
}

// A Redump disc whose audio tracks are kept as FLAC files beside its data track: hashed as the
// raw tracks they stand for, verified, described, and decompressed back into Redump's files.
TEST_F(ToolTest, ASheetOfFlacAudioTracksHashesAndDecompressesAsTheRawDisc) {
  ASSERT_EQ(::mkdir(dir.file("flac").c_str(), 0755), 0);
  const FlacDisc disc = writeFlacDisc(dir, "flac");
  const std::string& rawSheet = disc.rawSheet;
  const std::string& flacSheet = disc.flacSheet;

  const std::string raw = trackHashesOf(kestrum({"hash", "Game.cue"}));
  EXPECT_EQ(lineCount(raw), 3) << raw;
  EXPECT_EQ(trackHashesOf(kestrum({"hash", "flac/Game.cue"})), raw);

  ToolRun run = kestrum({"verify", "flac/Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("flac/Game.cue: 3 files, 3 tracks, no damage found"), std::string::npos) << run.out;

  // info: the same tracks as the raw disc's, the audio files named as such.
  const auto tracksOf = [](const std::string& info) { return info.substr(info.find("Tracks:"), info.find("Track files:") - info.find("Tracks:")); };
  const ToolRun rawInfo = kestrum({"info", "Game.cue"});
  run = kestrum({"info", "flac/Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tracksOf(run.out), tracksOf(rawInfo.out));
  EXPECT_NE(run.out.find("flac/Game (Track 2).flac (audio file, 705600 bytes restored)"), std::string::npos) << run.out;

  // decompress: Redump's files and sheet, byte for byte.
  run = kestrum({"decompress", "flac/Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* file : {"Game (Track 2).bin", "Game (Track 3).bin"}) {
    EXPECT_EQ(readFile(dir.file(std::string("flac/") + file)), readFile(dir.file(file))) << file;
  }
  EXPECT_EQ(slurp(dir.file("flac/Game (bin).cue")), rawSheet);
  EXPECT_EQ(slurp(dir.file("flac/Game.cue")), flacSheet);  // the sheet it came from is kept

  // A FLAC file cut short: verify names it and the sectors lost.
  std::vector<uint8_t> cut = readFile(dir.file("flac/Game (Track 3).flac"));
  cut.resize(cut.size() / 2);
  writeFile(dir.file("flac/Game (Track 3).flac"), cut);
  run = kestrum({"verify", "flac/Game.cue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("kestrum: flac/Game (Track 3).flac: damaged sectors "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the decoder gave "), std::string::npos) << run.err;
  run = kestrum({"hash", "flac/Game.cue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("kestrum: flac/Game (Track 3).flac: Damaged audio file: flac/Game (Track 3).flac"),
            std::string::npos)
      << run.err;
}

// compress --audio flac: the data track in the format asked for, the audio tracks as FLAC
// files; without --delete-source a sheet naming them beside the disc's own. With it, the raw
// files go only once every copy reads back identical, and the disc's own sheet is rewritten to
// name the FLAC files: the plug-in opens it, by the name a playlist gives, as the same disc, and
// decompress gives the raw files and the same sheet back. A disc with no audio-track file of
// its own, and a CloneCD control file, are left as they are.
TEST_F(ToolTest, CompressWithAudioFlacKeepsAudioTracksAsFlacFilesOfTheSameDisc) {
  const FlacDisc disc = writeFlacDisc(dir, "");
  const std::string raw = trackHashesOf(kestrum({"hash", "Game.cue"}));
  std::vector<uint8_t> sectors;
  {
    std::unique_ptr<Disc> opened = Disc::open(dir.file("Game.cue"), DriveSettings{});
    sectors.resize(size_t{opened->length().getAbsoluteFrame() - kLeadInFrames} * kSectorSize);
    for (uint32_t s = 0; s * kSectorSize < sectors.size(); ++s) {
      opened->read(CDTime::fromFrames(kLeadInFrames + s), sectors.data() + size_t{s} * kSectorSize);
    }
  }
  ToolRun run = kestrum({"compress", "--format", "ez", "--audio", "flac", "Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(dir.file("Game (flac).cue")), disc.flacSheet);
  EXPECT_EQ(slurp(dir.file("Game.cue")), disc.rawSheet);
  EXPECT_EQ(trackHashesOf(kestrum({"hash", "Game (flac).cue"})), raw);
  std::remove(dir.file("Game (flac).cue").c_str());

  writeFile(dir.file("Game (Track 3).flac"), "in the way");
  run = kestrum({"compress", "--format", "ez", "--audio", "flac", "--delete-source", "Game.cue"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Game (Track 3).flac exists already; it is kept"), std::string::npos) << run.err;
  for (int t = 1; t <= 3; ++t) EXPECT_TRUE(fileExists(dir.file("Game (Track " + std::to_string(t) + ").bin"))) << t;

  run = kestrum({"compress", "--format", "ez", "--audio", "flac", "--delete-source", "--force", "Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (int t = 1; t <= 3; ++t) EXPECT_FALSE(fileExists(dir.file("Game (Track " + std::to_string(t) + ").bin"))) << t;
  EXPECT_TRUE(fileExists(dir.file("Game (Track 1).bin.ez")));
  EXPECT_FALSE(fileExists(dir.file("Game (flac).cue")));
  EXPECT_EQ(slurp(dir.file("Game.cue")), std::string("REM KESTRUM RAW TRACKS KEPT AS FLAC\r\n") + disc.flacSheet);
  EXPECT_EQ(trackHashesOf(kestrum({"hash", "Game.cue"})), raw);
  {
    // The same sheet name, so a playlist naming it keeps naming the disc.
    std::unique_ptr<Disc> opened = Disc::open(dir.file("Game.cue"), DriveSettings{});
    std::vector<uint8_t> now(sectors.size());
    for (uint32_t s = 0; s * kSectorSize < now.size(); ++s) {
      opened->read(CDTime::fromFrames(kLeadInFrames + s), now.data() + size_t{s} * kSectorSize);
    }
    EXPECT_TRUE(now == sectors);
  }
  run = kestrum({"decompress", "Game.cue"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(dir.file("Game.cue")), disc.rawSheet);
  EXPECT_FALSE(fileExists(dir.file("Game (bin).cue")));
  EXPECT_EQ(trackHashesOf(kestrum({"hash", "Game.cue"})), raw);

  writeFile(dir.file("One.cue"), "FILE \"Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("cc.ccd"), "[TRACK 1]\nMODE=2\nINDEX 1=0\n");
  run = kestrum({"compress", "--audio", "flac", "--delete-source", "cc.ccd", "One.cue"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("kestrum: cc.ccd: --audio flac applies to cue sheets"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("One.cue: no audio track in a raw file of its own, left as it is"), std::string::npos)
      << run.out;
  EXPECT_EQ(kestrum({"compress", "--audio", "ogg", "Game.cue"}).status, 2);
  EXPECT_EQ(kestrum({"compress", "--audio", "flac", "--output", "elsewhere", "Game.cue"}).status, 2);
  EXPECT_FALSE(fileExists(dir.file("elsewhere")));
}

}  // namespace
}  // namespace kestrum::test
