// verify as a collector relies on it: every damaged hunk with its disc times, a CHD's stored
// SHA-1s and its parent's compared with the data, EDC/ECC warnings of raw sectors, the formats
// that carry no checksum said to be so; checked against CHDs chdman makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ContainerFixtures.h"
#include "support/ChdDisc.h"
#include "ToolRunner.h"
#include "base/CDTime.h"
#include "chd/ChdFile.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" in "aaa" gives 2.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Sectors are counted from 0 at the start of the image, while verify prints disc times, so the
// lead-in frames are added before the conversion.
std::string timeOf(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector).msfText(); }

// A one-track disc of the sample PlayStation-like track (valid Form 1 sectors) and chdman's CHD of it.
struct SampleDisc {
  // Makes the .bin with kestrum's own sample command and writes a matching sheet beside it.
  // gtest's fatal ASSERT macros cannot be used in a constructor, so a failed step is recorded and
  // the test goes on.
  SampleDisc(TempDir& folder, const std::string& base, uint32_t sectors) : dir(folder), name(base) {
    EXPECT_EQ(runKestrum({"sample", name + ".bin", "--sectors", std::to_string(sectors)}, dir.path()).status, 0);
    writeFile(dir.file(name + ".cue"), "FILE \"" + name + ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  }
  // Returns the bare file name, because the tests run kestrum inside the folder and expect that
  // name in its messages; direct file access needs dir.file() around it. The sheet's relative name
  // is why the shell changes folder first, and -f lets a repeated call replace the earlier CHD.
  std::string chd(const std::string& options = "") const {
    const std::string out = name + ".chd";
    EXPECT_EQ(shell("cd '" + dir.path() + "' && chdman createcd -f -i '" + name + ".cue' -o '" + out + "' " + options +
                    " >/dev/null 2>&1"),
              0);
    return out;
  }
  // Held by reference, so the folder has to outlive the disc; each test declares its TempDir
  // first.
  TempDir& dir;
  std::string name;
};

TEST(VerifyIntegrity, ChdmansOwnChdsVerifyWithTheirSha1s) {
  ChdDisc disc;  // four tracks: data, audio with a stored pregap, audio after one not stored, data
  for (const char* codec : {"", "cdzl", "cdfl"}) {
    SCOPED_TRACE(codec);
    const std::string chd = disc.makeChd(codec);
    // Without a file name there is nothing to verify, so the test stops here and does not run
    // kestrum on an empty argument.
    ASSERT_FALSE(chd.empty());
    const ToolRun run = runKestrum({"verify", chd}, disc.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The text ends with a newline, so the line has to stop right after the SHA-1 verdict.
    EXPECT_NE(run.out.find(chd + ": 135 sectors read, no damage found; raw and overall SHA-1 match\n"), std::string::npos)
        << run.out;
  }
  // An uncompressed CHD: chdman stores no SHA-1 in it, and verify says what that means.
  const std::string none = disc.makeChd("none");
  const ToolRun run = runKestrum({"verify", none}, disc.dir.path());
  // Having no checksum to compare is not damage: the status stays 0 and only the printed text
  // tells the user.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("it stores no SHA-1 (chdman leaves them out of an uncompressed CHD), so damage inside its "
                         "hunks cannot be seen"),
            std::string::npos)
      << run.out;
}

// The raw SHA-1 covers the disc data alone and the overall one also takes in the metadata, so an
// edit to the track's metadata text must upset the second and leave the first matching.
TEST(VerifyIntegrity, AChangedFramesFieldIsAnOverallSha1Mismatch) {
  TempDir dir;
  const SampleDisc disc(dir, "game", 1619);
  const std::string chd = disc.chd();
  std::vector<uint8_t> file = readFile(dir.file(chd));
  const std::string text(file.begin(), file.end());
  const size_t at = text.find("FRAMES:1619");
  ASSERT_NE(at, std::string::npos);
  // "FRAMES:" is 7 characters long, so at + 7 is the leading 1 of 1619. Replacing one digit by
  // another keeps the length, and every offset in the file stays valid.
  file[at + 7] = '0';  // 0619: a disc 1,000 sectors shorter, which opens and reads
  writeFile(dir.file(chd), file);
  const ToolRun run = runKestrum({"verify", chd}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("kestrum: game.chd: the overall SHA-1 (metadata included) of game.chd does not match: the "
                         "header has "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("raw SHA-1"), std::string::npos) << run.err;  // the data is as it was
  // chdman computes the same overall SHA-1 of the changed file.
  ASSERT_EQ(shell("chdman verify -i '" + dir.file(chd) + "' > '" + dir.file("chdman.txt") + "' 2>&1"), 0);
  // The shell call above expects exit status 0 from chdman in spite of the mismatch, so its
  // verdict has to be read from its text.
  const std::vector<uint8_t> said = readFile(dir.file("chdman.txt"));
  const std::string chdman(said.begin(), said.end());
  const size_t actual = chdman.find("actual SHA1 = ");
  ASSERT_NE(actual, std::string::npos) << chdman;
  // "actual SHA1 = " is 14 characters and a SHA-1 is 20 bytes, printed as 40 hex digits: substr
  // takes exactly the digest. Finding it in kestrum's message shows that both programs hash the
  // metadata the same way.
  EXPECT_NE(run.err.find("the data gives " + chdman.substr(actual + 14, 40) + "\n"), std::string::npos)
      << run.err << chdman;
}

TEST(VerifyIntegrity, EveryDamagedHunkIsReportedWithItsDiscTimes) {
  TempDir dir;
  const SampleDisc disc(dir, "game", 2000);
  const std::string chd = disc.chd();
  // Keeps the hunks really damaged, which may lie after the starting points 30 and 200, so the
  // expected times below follow the actual map.
  std::vector<uint32_t> hunks;
  std::vector<uint8_t> file = readFile(dir.file(chd));
  {
    // The inner scope ends the parsed CHD's life before the file is written again. The flips go
    // into the copy in memory, so the map being read stays that of the undamaged file.
    const ChdFile parsed(dir.file(chd));
    // Two hunks stored by a codec, far apart: one byte of each flipped.
    for (uint32_t h : {30u, 200u}) {
      // Walks forward to the first hunk stored by a codec. Kinds ordered after codec3 are passed
      // over, so this relies on the codec kinds coming first in HunkKind.
      uint32_t k = h;
      while (parsed.hunkMap()[k].kind > chd::HunkKind::codec3) ++k;
      hunks.push_back(k);
      const chd::HunkEntry& e = parsed.hunkMap()[k];
      // Hits the middle of the hunk's stored bytes, well away from its neighbours. XOR with a
      // non-zero value changes the byte whatever it held.
      file[e.offset + e.length / 2] ^= 0x5A;
    }
  }
  writeFile(dir.file(chd), file);
  const ToolRun run = runKestrum({"verify", chd}, dir.path());
  EXPECT_EQ(run.status, 1);
  // Each hunk must be named by its own range. If the search stopped at hunk 30 itself, that is
  // sectors 240 to 247.
  for (uint32_t h : hunks) {
    // 8 frames a hunk, the disc's one track from the first frame.
    EXPECT_NE(run.err.find("kestrum: game.chd: damaged sectors " + timeOf(h * 8) + " to " + timeOf(h * 8 + 7) + ": "),
              std::string::npos)
        << h << "\n" << run.err;
  }
  // 2000 sectors at 8 a hunk make 250 hunks. The total also shows that verify read on after the
  // first damaged one.
  EXPECT_NE(run.err.find("kestrum: game.chd: 2 of 250 hunks damaged\n"), std::string::npos) << run.err;
  // Exactly two ranges: a sound hunk reported as damaged would raise the count.
  EXPECT_EQ(count(run.err, "damaged sectors"), 2u) << run.err;
}

// A child CHD finds its parent by the SHA-1 in the parent's header. This test puts other data
// behind the right header value, so only hashing what is really read can reveal the swap.
TEST(VerifyIntegrity, AWrongParentWithTheRightSha1InItsHeaderIsCaught) {
  TempDir dir;
  const SampleDisc parentDisc(dir, "parent", 800);
  const std::string parent = parentDisc.chd();
  // The child: the parent's disc with a stretch of it changed.
  std::vector<uint8_t> image = readFile(dir.file("parent.bin"));
  // Overwrites sectors 300 to 339 with a byte pattern. The other 760 stay equal to the parent's,
  // which gives the child hunks it can take from there.
  for (size_t i = 300 * 2352; i < 340 * 2352; ++i) image[i] = static_cast<uint8_t>(i * 7);
  writeFile(dir.file("child.bin"), image);
  writeFile(dir.file("child.cue"), std::string("FILE \"child.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(shell("cd '" + dir.path() + "' && chdman createcd -i child.cue -o child.chd -op parent.chd >/dev/null 2>&1"), 0);
  ToolRun run = runKestrum({"verify", "child.chd"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("child.chd: 800 sectors read, no damage found; raw, overall and parent SHA-1 match\n"),
            std::string::npos)
      << run.out;

  // Another disc's CHD in the parent's place, the parent's SHA-1 patched into its header.
  const std::vector<uint8_t> original = readFile(dir.file(parent));
  // Same length as the parent's disc but different content, so the size gives nothing away.
  writeFile(dir.file("other.bin"), mixedTrack(800));
  writeFile(dir.file("other.cue"), std::string("FILE \"other.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
  ASSERT_EQ(shell("cd '" + dir.path() + "' && chdman createcd -i other.cue -o other.chd >/dev/null 2>&1"), 0);
  std::vector<uint8_t> wrong = readFile(dir.file("other.chd"));
  // In a version 5 CHD header, bytes 84 to 103 hold the 20-byte overall SHA-1, the value a child
  // stores to name its parent.
  std::copy(original.begin() + 84, original.begin() + 104, wrong.begin() + 84);
  // The patched bytes are already in memory; removing the file leaves the wrong disc in the folder
  // under the parent's name only.
  std::remove(dir.file("other.chd").c_str());
  writeFile(dir.file(parent), wrong);
  run = runKestrum({"verify", "child.chd"}, dir.path());
  EXPECT_EQ(run.status, 1);
  // The child's own file is untouched, but the hunks it takes from the parent now bring other
  // data, so its raw SHA-1 fails too.
  EXPECT_NE(run.err.find("kestrum: child.chd: the raw SHA-1 of child.chd does not match"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("kestrum: child.chd: the overall SHA-1 (metadata included) of ./parent.chd does not match"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kestrum: child.chd: the parent SHA-1 (./parent.chd) does not match: child.chd names "),
            std::string::npos)
      << run.err;
}

TEST(VerifyIntegrity, RawSectorsWhoseEdcOrEccDoNotMatchAreAWarning) {
  TempDir dir;
  const SampleDisc disc(dir, "game", 1500);
  std::vector<uint8_t> image = readFile(dir.file("game.bin"));
  const std::vector<uint32_t> bad = {10, 11, 400, 600, 700, 800, 850};  // Form 1 sectors: the first 900
  // Byte 100 lies in the user data, which starts at byte 24 of a raw Form 1 sector, so the EDC no
  // longer matches.
  for (uint32_t s : bad) image[size_t{s} * 2352 + 100] ^= 0x01;
  // The P parity fills bytes 2076 to 2247 and the Q parity 2248 to 2351, both outside what the EDC
  // covers. A check of the EDC alone would find 7 bad sectors; with the two parity cases it must
  // be 9.
  image[size_t{820} * 2352 + 2100] ^= 0x01;  // its P parity alone
  image[size_t{860} * 2352 + 2300] ^= 0x01;  // its Q parity alone
  writeFile(dir.file("game.bin"), image);
  // The bare image and its sheet must give the same warning, under the name of the .bin in both
  // cases.
  for (const std::string& name : {std::string("game.bin"), std::string("game.cue")}) {
    const ToolRun run = runKestrum({"verify", name}, dir.path());
    // A mismatch here is only a warning, so the status stays 0. The message lists the first five
    // times and shortens the rest to "...".
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kestrum: game.bin: warning: 9 Mode 1 / Mode 2 Form 1 sectors whose EDC/ECC do not match "
                           "(a bad dump, or a copy protection's on purpose): " +
                           timeOf(10) + ", " + timeOf(11) + ", " + timeOf(400) + ", " + timeOf(600) + ", " +
                           timeOf(700) + ", ...\n"),
              std::string::npos)
        << run.err;
  }
  // --quiet: errors only, so neither the warning nor the result line.
  const ToolRun quiet = runKestrum({"verify", "--quiet", "game.bin"}, dir.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(VerifyIntegrity, FormatsWithoutAChecksumSaySoInVerifyAndInfo) {
  TempDir dir;
  const SampleDisc disc(dir, "game", 400);
  // Two Form 1 sectors whose EDC does not match: ECM stores them as they are, and verify checks
  // them once restored.
  std::vector<uint8_t> image = readFile(dir.file("game.bin"));
  for (uint32_t s : {30u, 31u}) image[size_t{s} * 2352 + 500] ^= 0x10;
  writeFile(dir.file("game.bin"), image);
  // .elzo and .secm are the formats without a checksum; .elzma is the counterexample, for which
  // the remark must be missing.
  for (const char* format : {"elzo", "secm", "elzma"}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(runKestrum({"compress", "--format", format, "game.bin"}, dir.path()).status, 0);
    const std::string track = std::string("game.bin.") + format;
    const bool none = std::string(format) != "elzma";
    const ToolRun verify = runKestrum({"verify", track}, dir.path());
    EXPECT_EQ(verify.status, 0) << verify.err;
    // Two sectors are fewer than the five the message lists, so both times appear and no "..."
    // follows.
    EXPECT_NE(verify.err.find("kestrum: " + track + ": warning: 2 Mode 1 / Mode 2 Form 1 sectors whose EDC/ECC do not match "
                              "(a bad dump, or a copy protection's on purpose): " + timeOf(30) + ", " + timeOf(31) + "\n"),
              std::string::npos)
        << verify.err;
    // Comparing the search result with none tests both directions: the remark has to be there for
    // .elzo and .secm and absent for .elzma.
    EXPECT_EQ(verify.out.find(track + ": ." + format + " carries no checksum of its own") != std::string::npos, none)
        << verify.out;
    const ToolRun info = runKestrum({"info", track}, dir.path());
    EXPECT_EQ(info.out.find("Checksum: none in " + track + ": ." + format + " carries no checksum") != std::string::npos,
              none)
        << info.out;
    if (none) {
      EXPECT_NE(verify.out.find("For keeping, .elzma, .ez, .ebz or CHD carry a check."), std::string::npos);
    }
  }
}

TEST(VerifyIntegrity, JsonIsOneDocumentOfWhatVerifyAndInfoFound) {
  TempDir dir;
  const SampleDisc disc(dir, "game", 600);
  const std::string chd = disc.chd();
  std::vector<uint8_t> file = readFile(dir.file(chd));
  {
    const ChdFile parsed(dir.file(chd));
    // The search for a codec hunk starts at 20, so that one hunk is damaged and the report should
    // hold one range.
    uint32_t k = 20;
    while (parsed.hunkMap()[k].kind > chd::HunkKind::codec3) ++k;
    file[parsed.hunkMap()[k].offset + 3] ^= 0x77;
  }
  writeFile(dir.file(chd), file);
  const ToolRun verify = runKestrum({"verify", "--json", chd}, dir.path());
  EXPECT_EQ(verify.status, 1);
  // The output goes to a file for Python to parse. json.load refuses anything after the first
  // value, so a stray line or a second document fails the test.
  writeFile(dir.file("verify.json"), verify.out);
  const ToolRun info = runKestrum({"info", "--json", "game.cue"}, dir.path());
  EXPECT_EQ(info.status, 0) << info.err;
  writeFile(dir.file("info.json"), info.out);
  // A failed assert ends the script with a non-zero status, which the shell call picks up. The
  // damaged range needs first below last because a hunk spans 8 sectors.
  writeFile(dir.file("check.py"),
            std::string("import json, sys\n"
                        "v = json.load(open(sys.argv[1]))\n"
                        "f = v['images'][0]['files'][0]\n"
                        "assert v['command'] == 'verify' and v['status'] == 1, v\n"
                        "assert f['status'] == 'damaged' and f['format'] == 'CHD' and len(f['damaged']) == 1, f\n"
                        "assert f['damaged'][0]['first'] < f['damaged'][0]['last'], f\n"
                        "i = json.load(open(sys.argv[2]))\n"
                        "assert i['command'] == 'info' and i['sectors'] == 600 and i['tracks'][0]['type'] == 'data', i\n"
                        "assert i['files'][0]['name'] == 'game.bin' and i['files'][0]['checksum'], i\n"));
  EXPECT_EQ(shell("python3 '" + dir.file("check.py") + "' '" + dir.file("verify.json") + "' '" + dir.file("info.json") + "'"),
            0)
      << verify.out << info.out;
  // The disc's own sheet, as the README gives it: sound, one document too.
  const ToolRun sheet = runKestrum({"verify", "--json", "game.cue"}, dir.path());
  EXPECT_EQ(sheet.status, 0) << sheet.err;
  // rfind with position 0 can match only at the very start, so this is a test for a prefix.
  EXPECT_EQ(sheet.out.rfind("{\"command\":\"verify\",\"images\":[{\"image\":\"game.cue\",\"files\":[{\"file\":\"game.bin\"", 0), 0u)
      << sheet.out;
  EXPECT_NE(sheet.out.find("\"status\":\"sound\""), std::string::npos) << sheet.out;
  EXPECT_EQ(runKestrum({"compress", "--json", "game.bin"}, dir.path()).status, 2);  // --json is for info, verify, hash
}

}  // namespace
}  // namespace kestrum::test

namespace kestrum::test {
namespace {

// --quiet: every command prints its errors alone.
TEST(QuietCommands, PrintTheirErrorsAlone) {
  // The cases share this folder and their order matters: sample makes game.bin, compress makes
  // game.bin.ez from it, and the next four read that file.
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* error;  // the one line on standard error, or none
  } cases[] = {
      {{"sample", "--quiet", "game.bin", "--sectors", "300"}, 0, nullptr},
      {{"compress", "-q", "--format", "ez", "game.bin"}, 0, nullptr},
      {{"info", "--quiet", "game.bin.ez"}, 0, nullptr},
      {{"verify", "--quiet", "game.bin.ez"}, 0, nullptr},
      {{"hash", "--quiet", "game.bin.ez"}, 0, nullptr},
      {{"decompress", "--quiet", "--force", "game.bin.ez"}, 0, nullptr},
      {{"compress", "--quiet", "--format", "ez", "missing.bin"}, 1,
       "kestrum: missing.bin: Cannot open file: missing.bin: No such file or directory\n"},
      {{"info", "--quiet", "missing.bin"}, 1, nullptr},
  };
  // A failing case without a given text still has to print exactly one line, counted by its
  // newline; standard output must be empty in every case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ToolRun run = runKestrum(c.args, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    } else if (c.error) {
      EXPECT_EQ(run.err, c.error);
    } else {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  // With nothing printed, the file itself is the proof that compress did its work.
  EXPECT_TRUE(fileExists(dir.file("game.bin.ez")));
}

}  // namespace
}  // namespace kestrum::test
