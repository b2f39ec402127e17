// kestrum compress and decompress given operands that could cost a file: two operands of one
// output, an output that is an input or the parent CHD (however it is spelled), files that
// are no disc images. Whatever the format and flags, every file given comes out either as it
// was or in an output that restores it byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/ContainerFixtures.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

using Bytes = std::vector<uint8_t>;

const char* const kFormats[] = {"ez", "ebz", "elzma", "elzo", "secm", "chd"};
const std::vector<std::string> kFlagSets[] = {{}, {"--force"}, {"--delete-source"}, {"--force", "--delete-source"}};

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct ToolRun {
  int status = -1;
  std::string output;
};

// kestrum in folder, its stdout and stderr together.
ToolRun kestrum(const std::string& folder, const std::vector<std::string>& args) {
  std::string command = "cd " + quoted(folder) + " && " + KESTRUM_TOOL;
  for (const auto& a : args) command += " " + quoted(a);
  const std::string text = commandOutput(command + " 2>&1; echo \"status $?\"");
  const size_t at = text.rfind("status ");
  return ToolRun{std::stoi(text.substr(at + 7)), text.substr(0, at)};
}

std::string sheetFor(const std::string& file) {
  return "FILE \"" + file + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

// Every file below folder (names relative to it), with its bytes.
void collect(const std::string& folder, const std::string& prefix, std::map<std::string, Bytes>& files) {
  for (const auto& name : listFolder(folder)) {
    const std::string path = folder + "/" + name;
    if (::access((path + "/.").c_str(), F_OK) == 0) {
      collect(path, prefix + name + "/", files);
    } else {
      files[prefix + name] = readFile(path);
    }
  }
}

// What every output left in folder restores to: the track files decompress writes from each
// CHD and compressed track, by content.
std::set<Bytes> restoredContents(const std::string& folder) {
  std::map<std::string, Bytes> files;
  collect(folder, "", files);
  std::set<Bytes> restored;
  for (const auto& [name, bytes] : files) {
    const bool chd = name.size() > 4 && name.substr(name.size() - 4) == ".chd";
    bool track = false;
    for (const char* format : kFormats) {
      const std::string extension = std::string(".") + format;
      track = track || (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension);
    }
    if (!chd && !track) continue;
    TempDir out;
    kestrum(folder, {"decompress", "--output", out.path(), name});
    std::map<std::string, Bytes> written;
    collect(out.path(), "", written);
    for (const auto& [restoredName, content] : written) {
      if (restoredName.size() > 4 && restoredName.substr(restoredName.size() - 4) != ".cue") restored.insert(content);
    }
  }
  return restored;
}

// Every file that was there before the run is there as it was, or restored by an output; a
// sheet stays unless a CHD (which restores a sheet of its own) took its disc.
void expectNothingLost(const std::string& folder, const std::map<std::string, Bytes>& before, bool sheetsStay,
                       const std::string& what) {
  std::map<std::string, Bytes> after;
  collect(folder, "", after);
  std::set<Bytes> restored;
  bool restoredKnown = false;
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now != after.end() && now->second == bytes) continue;
    const bool sheet = name.size() > 4 && (name.substr(name.size() - 4) == ".cue" || name.substr(name.size() - 4) == ".ccd");
    if (sheet && sheetsStay) {
      EXPECT_TRUE(now != after.end()) << what << ": " << name << " went";
      continue;
    }
    if (sheet) continue;
    if (!restoredKnown) {
      restored = restoredContents(folder);
      restoredKnown = true;
    }
    EXPECT_TRUE(restored.count(bytes) != 0) << what << ": " << name << " is lost";
  }
}

struct Collision {
  const char* what;
  std::map<std::string, Bytes> files;  // made before the run
  std::vector<std::string> operands;   // after the command and its flags
  int status;                          // expected exit status
  bool chdOnly;                        // an output collision only CHD names make
};

std::vector<Collision> collisions() {
  const Bytes a = mixedTrack(40), b = mixedTrack(41);
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  return {
      // Game.cue names another disc than the bare Game.bin: both would be Game.chd.
      {"a sheet and a bare image of one name", {{"Game.cue", text(sheetFor("Other.bin"))}, {"Other.bin", a}, {"Game.bin", b}},
       {"Game.cue", "Game.bin"}, 1, true},
      // Two tracks of one name from two folders into one output folder.
      {"two files of one name into --output", {{"x/Game.bin", a}, {"y/Game.bin", b}, {"out/keep", text("k")}},
       {"--output", "out", "x/Game.bin", "y/Game.bin"}, 1, false},
      // One disc given as its sheet and as its file, and twice by two spellings: done once.
      {"one disc given three ways", {{"Game.cue", text(sheetFor("Game.bin"))}, {"Game.bin", a}},
       {"Game.cue", "Game.bin", "./Game.bin"}, 0, false},
      // A CloneCD disc with a cue sheet too: both sheets name one .img, one disc.
      {"a CloneCD disc's control file and cue sheet",
       {{"Game.ccd", text("[TRACK 1]\nMODE=2\nINDEX 1=0\n")}, {"Game.cue", text(sheetFor("Game.img"))}, {"Game.img", a}},
       {"Game.cue", "Game.ccd", "Game.img"}, 0, false},
  };
}

TEST(OperandSafetyTest, CollidingOperandsLoseNothingInAnyFormatWithAnyFlags) {
  for (const char* format : kFormats) {
    for (const auto& flags : kFlagSets) {
      for (const Collision& c : collisions()) {
        TempDir dir;
        for (const auto& [name, bytes] : c.files) {
          const size_t slash = name.find('/');
          if (slash != std::string::npos) ::mkdir(dir.file(name.substr(0, slash)).c_str(), 0755);
          writeFile(dir.file(name), bytes);
        }
        // A finished output of the first disc is there already: a replacement must not lose it.
        if (std::string(format) == "chd") kestrum(dir.path(), {"compress", "--format", "chd", c.operands.back()});
        std::map<std::string, Bytes> before;
        collect(dir.path(), "", before);
        std::vector<std::string> args{"compress", "--format", format};
        args.insert(args.end(), flags.begin(), flags.end());
        args.insert(args.end(), c.operands.begin(), c.operands.end());
        const ToolRun run = kestrum(dir.path(), args);
        std::string what = std::string(c.what) + ", --format " + format;
        for (const auto& f : flags) what += " " + f;
        const bool collides = c.status != 0 && (!c.chdOnly || std::string(format) == "chd");
        EXPECT_EQ(run.status, collides ? 1 : 0) << what << "\n" << run.output;
        if (collides) {
          EXPECT_NE(run.output.find("neither is done, both are kept"), std::string::npos) << what;
        }
        expectNothingLost(dir.path(), before, std::string(format) != "chd", what);
      }
    }
  }
}

// The parent a child CHD is made against is the output's own file, by any spelling: refused,
// the parent kept byte for byte.
TEST(OperandSafetyTest, AParentThatIsTheOutputIsRefusedHoweverItIsSpelled) {
  for (const auto& flags : kFlagSets) {
    TempDir dir;
    writeFile(dir.file("Game.cue"), sheetFor("Game.bin"));
    writeFile(dir.file("Game.bin"), mixedTrack(40));
    ASSERT_EQ(kestrum(dir.path(), {"compress", "--format", "chd", "Game.cue"}).status, 0);
    ASSERT_EQ(::symlink("Game.chd", dir.file("link.chd").c_str()), 0);
    const Bytes parent = readFile(dir.file("Game.chd"));
    const std::string folder = dir.path().substr(dir.path().rfind('/') + 1);
    for (const std::string& spelling : std::vector<std::string>{"./Game.chd", "../" + folder + "/Game.chd", "link.chd"}) {
      std::vector<std::string> args{"compress", "--format", "chd", "--parent", spelling};
      args.insert(args.end(), flags.begin(), flags.end());
      args.push_back("Game.cue");
      const ToolRun run = kestrum(dir.path(), args);
      std::string what = spelling;
      for (const auto& f : flags) what += " " + f;
      EXPECT_EQ(run.status, 1) << what << "\n" << run.output;
      EXPECT_NE(run.output.find("Game.chd is the parent CHD of this run; it is not written over, and is kept"),
                std::string::npos)
          << what << "\n" << run.output;
      EXPECT_EQ(readFile(dir.file("Game.chd")), parent) << what;
      EXPECT_TRUE(fileExists(dir.file("Game.bin"))) << what;
    }
  }
}

// A CHD compressed again onto its own name (an output that is its input): refused, kept.
TEST(OperandSafetyTest, AnOutputThatIsItsOwnInputIsNeverWritten) {
  TempDir dir;
  writeFile(dir.file("Game.cue"), sheetFor("Game.bin"));
  writeFile(dir.file("Game.bin"), mixedTrack(40));
  ASSERT_EQ(kestrum(dir.path(), {"compress", "--format", "chd", "--delete-source", "Game.cue"}).status, 0);
  const Bytes chd = readFile(dir.file("Game.chd"));
  const ToolRun run = kestrum(dir.path(), {"compress", "--format", "chd", "--force", "--delete-source", "Game.chd"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Game.chd is a file this run reads; it is not written over, and is kept"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(readFile(dir.file("Game.chd")), chd);
}

// A sheet's audio track whose file ends inside a sector: no copy gives it back byte for byte (a
// copy holds whole sectors), so with --delete-source in any format it stays as it was, and so
// does the sheet.
TEST(OperandSafetyTest, ATrackFileEndingInsideASectorIsKeptWithDeleteSource) {
  const std::vector<std::vector<std::string>> runs = {
      {"--format", "ez"}, {"--format", "chd"}, {"--format", "ez", "--audio", "flac"}};
  for (const auto& formatArgs : runs) {
    TempDir dir;
    const std::string sheet = sheetFor("Game (Track 1).bin") +
                              "FILE \"Game (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    writeFile(dir.file("Game.cue"), sheet);
    writeFile(dir.file("Game (Track 1).bin"), mixedTrack(20));
    Bytes audio(size_t{30} * 2352 + 100);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>((i * 13 + i / 700) & 0xFF);
    writeFile(dir.file("Game (Track 2).bin"), audio);
    std::vector<std::string> args = {"compress", "--delete-source"};
    args.insert(args.end(), formatArgs.begin(), formatArgs.end());
    args.push_back("Game.cue");
    const ToolRun run = kestrum(dir.path(), args);
    const std::string what = formatArgs.back();
    EXPECT_EQ(run.status, 1) << what << ": " << run.output;
    ASSERT_TRUE(fileExists(dir.file("Game (Track 2).bin"))) << what << ": " << run.output;
    EXPECT_EQ(readFile(dir.file("Game (Track 2).bin")), audio) << what;
    const Bytes kept = readFile(dir.file("Game.cue"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), sheet) << what;
  }
}

// compress --audio flac writes "Track 2.flac" for a sheet's raw audio track "Track 2.bin": where
// another disc of the run reads a file of that name, it is not written over, --force or not,
// and the disc whose track it would hold is kept as it was.
TEST(OperandSafetyTest, AFlacCopyIsNeverWrittenOverAFileOfAnotherDiscOfTheRun) {
  const auto audioSheet = [](const std::string& file, const std::string& type) {
    return "FILE \"" + file + "\" " + type + "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  };
  // B's audio track as a FLAC file, made by compress from a raw track of its own.
  Bytes other(size_t{30} * 2352), mine(size_t{40} * 2352);
  for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>((i * 29 + i / 500) & 0xFF);
  for (size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<uint8_t>((i * 11 + i / 300) & 0xFF);
  Bytes flac;
  {
    TempDir made;
    writeFile(made.file("Other.bin"), other);
    writeFile(made.file("Other.cue"), audioSheet("Other.bin", "BINARY"));
    ASSERT_EQ(kestrum(made.path(), {"compress", "--format", "ez", "--audio", "flac", "Other.cue"}).status, 0);
    flac = readFile(made.file("Other.flac"));
  }
  for (const auto& flags : kFlagSets) {
    TempDir dir;
    writeFile(dir.file("Track 2.flac"), flac);
    writeFile(dir.file("B.cue"), audioSheet("Track 2.flac", "WAVE"));
    writeFile(dir.file("Track 2.bin"), mine);
    writeFile(dir.file("A.cue"), audioSheet("Track 2.bin", "BINARY"));
    std::vector<std::string> args = {"compress", "--format", "ez", "--audio", "flac"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), {"A.cue", "B.cue"});
    const ToolRun run = kestrum(dir.path(), args);
    const std::string what = flags.empty() ? "no flags" : flags.front() + (flags.size() > 1 ? " " + flags.back() : "");
    EXPECT_EQ(run.status, 1) << what << ": " << run.output;
    EXPECT_NE(run.output.find("kestrum: A.cue: Track 2.flac is a file this run reads; it is not written over"),
              std::string::npos)
        << what << ": " << run.output;
    EXPECT_EQ(readFile(dir.file("Track 2.flac")), flac) << what;
    ASSERT_TRUE(fileExists(dir.file("Track 2.bin"))) << what;
    EXPECT_EQ(readFile(dir.file("Track 2.bin")), mine) << what;
    const Bytes sheet = readFile(dir.file("A.cue"));
    EXPECT_EQ(std::string(sheet.begin(), sheet.end()), audioSheet("Track 2.bin", "BINARY")) << what;
  }
}

// --force writes a new copy beside the output first ("Game.replacement.chd" for Game.chd): a
// file of that name there already is a file of its own (here the only copy of another disc),
// never written over nor renamed away; the output and the source are kept too.
TEST(OperandSafetyTest, AFileNamedAsAReplacementIsNeverWrittenOver) {
  struct Case {
    std::vector<std::string> before;  // a run that makes the output
    std::vector<std::string> forced;
    std::string taken;   // the replacement's name, a file of its own
    std::string source;  // kept as it was
  };
  const Case cases[] = {
      {{"compress", "--format", "chd", "Game.cue"},
       {"compress", "--format", "chd", "--force", "--delete-source", "Game.cue"},
       "Game.replacement.chd",
       "Game.bin"},
      {{"compress", "--format", "ez", "Game.bin"},
       {"compress", "--format", "ez", "--force", "--delete-source", "Game.bin"},
       "Game.bin.replacement.ez",
       "Game.bin"},
      {{"compress", "--format", "ez", "--delete-source", "Game.bin"},
       {"decompress", "--force", "Game.bin.ez"},
       "Game.replacement.bin",
       "Game.bin.ez"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("Game.cue"), sheetFor("Game.bin"));
    writeFile(dir.file("Game.bin"), mixedTrack(30));
    ASSERT_EQ(kestrum(dir.path(), c.before).status, 0) << c.taken;
    if (c.forced.front() == "decompress") {
      ASSERT_EQ(kestrum(dir.path(), {"decompress", "Game.bin.ez"}).status, 0);
    }
    const Bytes own = mixedTrack(12);
    writeFile(dir.file(c.taken), own);
    const Bytes source = readFile(dir.file(c.source));
    const ToolRun run = kestrum(dir.path(), c.forced);
    EXPECT_EQ(run.status, 1) << c.taken << ": " << run.output;
    EXPECT_NE(run.output.find(c.taken + " is there already, where "), std::string::npos) << run.output;
    ASSERT_TRUE(fileExists(dir.file(c.taken))) << run.output;
    EXPECT_EQ(readFile(dir.file(c.taken)), own) << c.taken;
    ASSERT_TRUE(fileExists(dir.file(c.source))) << run.output;
    EXPECT_EQ(readFile(dir.file(c.source)), source) << c.taken;
  }
}

// A sheet of part of a disc given beside the disc's own sheet (B.cue naming t2.bin of A.cue) is
// done with it, but it is a disc of its own: once A.chd reads back identical, A's files go,
// and the file B names stays, so that B.cue still opens.
TEST(OperandSafetyTest, ASheetOfPartOfADiscKeepsItsFileWhenTheDiscGoesToACHD) {
  TempDir dir;
  writeFile(dir.file("t1.bin"), mixedTrack(30));
  writeFile(dir.file("t2.bin"), mixedTrack(20));
  const std::string audio = "FILE \"t2.bin\" BINARY\n  TRACK 0%d AUDIO\n    INDEX 01 00:00:00\n";
  std::string a = sheetFor("t1.bin") + audio, b = audio;
  a.replace(a.find("%d"), 2, "2");
  b.replace(b.find("%d"), 2, "1");
  writeFile(dir.file("A.cue"), a);
  writeFile(dir.file("B.cue"), b);
  const Bytes t2 = readFile(dir.file("t2.bin"));
  const ToolRun run = kestrum(dir.path(), {"compress", "--format", "chd", "--delete-source", "A.cue", "B.cue"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fileExists(dir.file("A.chd"))) << run.output;
  EXPECT_FALSE(fileExists(dir.file("t1.bin"))) << run.output;
  ASSERT_TRUE(fileExists(dir.file("t2.bin"))) << run.output;
  EXPECT_EQ(readFile(dir.file("t2.bin")), t2);
  EXPECT_NE(run.output.find("t2.bin: kept, another disc of this run reads it too"), std::string::npos) << run.output;
  const ToolRun info = kestrum(dir.path(), {"info", "B.cue"});
  EXPECT_EQ(info.status, 0) << info.output;
}

// Two discs sharing a file (A.cue names t1.bin and t2.bin, B.cue t2.bin and t3.bin): with
// --delete-source the shared file goes once both CHDs read back identical, after both jobs; a
// CHD of B there already that is no copy of it keeps B's files and the shared one, naming B.
TEST(OperandSafetyTest, AFileTwoDiscsShareGoesOnlyOnceBothCHDsReadBackIdentical) {
  for (const bool bFails : {false, true}) {
    SCOPED_TRACE(bFails ? "B.chd there already, not B" : "both written");
    TempDir dir;
    const std::string audio = "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
    writeFile(dir.file("A.cue"), sheetFor("t1.bin") + audio);
    writeFile(dir.file("B.cue"), sheetFor("t3.bin") + audio);
    writeFile(dir.file("t1.bin"), mixedTrack(30));
    writeFile(dir.file("t2.bin"), mixedTrack(20));
    writeFile(dir.file("t3.bin"), mixedTrack(25));
    const Bytes t2 = readFile(dir.file("t2.bin"));
    if (bFails) writeFile(dir.file("B.chd"), mixedTrack(3));
    const ToolRun run =
        kestrum(dir.path(), {"compress", "--format", "chd", "--delete-source", "--jobs", "2", "A.cue", "B.cue"});
    EXPECT_EQ(run.status, bFails ? 1 : 0) << run.output;
    EXPECT_FALSE(fileExists(dir.file("t1.bin"))) << run.output;
    EXPECT_EQ(fileExists(dir.file("t3.bin")), bFails) << run.output;
    if (!bFails) {
      EXPECT_FALSE(fileExists(dir.file("t2.bin"))) << run.output;
      EXPECT_NE(run.output.find("t2.bin removed: A.cue (A.chd), B.cue (B.chd) read back identical"), std::string::npos)
          << run.output;
      continue;
    }
    ASSERT_TRUE(fileExists(dir.file("t2.bin"))) << run.output;
    EXPECT_EQ(readFile(dir.file("t2.bin")), t2);
    EXPECT_NE(run.output.find("t2.bin: kept, B.cue (B.chd) was not written and read back identical"), std::string::npos)
        << run.output;
    EXPECT_EQ(kestrum(dir.path(), {"info", "B.cue"}).status, 0);
  }
}

// decompress restores a sheet that compress --audio flac rewrote in place, once its raw tracks
// are written. A run stopped between the two leaves every raw track there and the sheet still
// naming the FLAC files: a re-run does not take that for finished, and --force restores it.
TEST(OperandSafetyTest, ASheetStillNamingItsFlacFilesIsNoFinishedRestoration) {
  TempDir dir;
  std::string sheet = sheetFor("t1.bin") + "FILE \"t2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
  writeFile(dir.file("G.cue"), sheet);
  writeFile(dir.file("t1.bin"), mixedTrack(30));
  Bytes audio(size_t{40} * 2352);
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>((i * 11 + i / 300) & 0xFF);
  writeFile(dir.file("t2.bin"), audio);
  ASSERT_EQ(kestrum(dir.path(), {"compress", "--format", "ez", "--audio", "flac", "--delete-source", "G.cue"}).status,
            0);
  const Bytes marked = readFile(dir.file("G.cue"));
  ASSERT_EQ(kestrum(dir.path(), {"decompress", "G.cue"}).status, 0);
  ASSERT_EQ(readFile(dir.file("t2.bin")), audio);
  writeFile(dir.file("G.cue"), marked);  // as a run stopped before the sheet leaves it
  ToolRun run = kestrum(dir.path(), {"decompress", "G.cue"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output.find("skipped"), std::string::npos) << run.output;
  run = kestrum(dir.path(), {"decompress", "--force", "G.cue"});
  EXPECT_EQ(run.status, 0) << run.output;
  const Bytes restored = readFile(dir.file("G.cue"));
  EXPECT_EQ(std::string(restored.begin(), restored.end()), sheet);
  EXPECT_EQ(readFile(dir.file("t2.bin")), audio);
}

// An ISO image of 2048-byte sectors with its volume descriptor.
Bytes isoImage(uint32_t sectors) {
  Bytes iso(size_t{sectors} * 2048);
  for (size_t i = 0; i < iso.size(); ++i) iso[i] = static_cast<uint8_t>((i * 7 + i / 2048) & 0xFF);
  const char descriptor[] = "\x01" "CD001";
  std::copy(descriptor, descriptor + 6, iso.begin() + 16 * 2048);
  return iso;
}

// Files that are no disc images, given to compress with --delete-source: each skipped with its
// reason and kept (a playlist is compressed disc by disc, and kept: here it names no disc that
// is there); the ISO image is a disc of one Mode 1 track, written to CHD (removed only
// once the CHD gives it back) and refused by the block formats, which keep 2352-byte sectors. A
// temporary of an output, given as `*` gives it, is no disc however whole its sectors look.
TEST(OperandSafetyTest, OnlyDiscsAreCompressedOrRemoved) {
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  const std::map<std::string, Bytes> inputs = {
      {"Game.m3u", text("Game.cue\n")},
      {"Game.sbi", text(std::string("SBI\0", 4) + std::string(14, '\1'))},
      {"notes.txt", text(std::string(2352 * 2 - 1, 'x') + "\n")},
      {"three.bin", text("abc")},
      {"Game.iso", isoImage(40)},
      {"folder/readme.txt", text("nothing to see\n")},
      {"Game.bin.kestrum-aB3dE9", mixedTrack(10)},  // what a killed run of decompress left
  };
  const std::map<std::string, std::string> reasons = {
      {"Game.sbi", "kestrum: Game.sbi: a subchannel file, not a disc image; skipped"},
      {"notes.txt", "kestrum: notes.txt: text, not a disc image; skipped"},
      {"three.bin", "kestrum: three.bin: not a disc image: its 3 bytes are not a whole number of 2352-byte sectors; "
                    "skipped"},
      {"folder", "kestrum: folder: a folder with no disc images in it; skipped"},
      {"Game.bin.kestrum-aB3dE9", "kestrum: Game.bin.kestrum-aB3dE9: a file a run of kestrum is writing or left "
                                  "unfinished, not a disc image; skipped"},
  };
  for (const char* format : {"chd", "elzma"}) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    for (const auto& [name, bytes] : inputs) writeFile(dir.file(name), bytes);
    const ToolRun run = kestrum(dir.path(), {"compress", "--format", format, "--delete-source", "Game.m3u", "Game.sbi",
                                             "notes.txt", "three.bin", "Game.iso", "folder",
                                             "Game.bin.kestrum-aB3dE9"});
    EXPECT_EQ(run.status, 1) << format << "\n" << run.output;
    for (const auto& [name, line] : reasons) EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
    for (const auto& [name, bytes] : inputs) {
      if (name == "Game.iso" && std::string(format) == "chd") continue;
      EXPECT_EQ(readFile(dir.file(name)), bytes) << format << ": " << name;
    }
    std::map<std::string, Bytes> after;
    collect(dir.path(), "", after);
    if (std::string(format) == "elzma") {
      EXPECT_NE(run.output.find("kestrum: Game.iso: an ISO image of 2048-byte sectors"), std::string::npos) << run.output;
      EXPECT_EQ(after.size(), inputs.size()) << run.output;
      continue;
    }
    // The ISO image went once its CHD gave it back; chdman verifies the CHD and restores the
    // same bytes, and so does kestrum decompress.
    EXPECT_EQ(after.size(), inputs.size()) << run.output;
    EXPECT_FALSE(fileExists(dir.file("Game.iso"))) << run.output;
    const std::string verified = commandOutput("chdman verify -i " + quoted(dir.file("Game.chd")) + " 2>&1");
    EXPECT_NE(verified.find("Overall SHA1 verification successful"), std::string::npos) << verified;
    ASSERT_EQ(kestrum(dir.path(), {"decompress", "Game.chd"}).status, 0);
    EXPECT_EQ(readFile(dir.file("Game.iso")), inputs.at("Game.iso"));
    commandOutput("chdman extractcd -i " + quoted(dir.file("Game.chd")) + " -o " + quoted(dir.file("x.cue")) +
                  " >/dev/null 2>&1");
    EXPECT_EQ(readFile(dir.file("x.bin")), inputs.at("Game.iso"));
  }
}

// A small collection in folders: a two-file disc, a one-file disc, a bare image, and files that
// are no discs (a subchannel file, text).
void writeCollection(const std::string& root) {
  for (const char* folder : {"", "/A", "/C"}) ::mkdir((root + folder).c_str(), 0755);
  writeFile(root + "/A/A.cue", "FILE \"A (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                               "FILE \"A (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  writeFile(root + "/A/A (Track 1).bin", mixedTrack(30));
  writeFile(root + "/A/A (Track 2).bin", Bytes(size_t{20} * 2352, 7));
  writeFile(root + "/B.bin", mixedTrack(33));
  writeFile(root + "/C/C.cue", sheetFor("C.bin"));
  writeFile(root + "/C/C.bin", mixedTrack(35));
  writeFile(root + "/C/C.sbi", std::string("SBI\0", 4));
  writeFile(root + "/notes.txt", std::string("a collection\n"));
}

// Folders are searched for their discs (a file a sheet names is part of that disc, never a disc
// of its own); --jobs 4 writes the same files as one job; a re-run finds the work done, exits
// 0 and writes nothing; a re-run with --delete-source removes the raw files whose copies read
// back identical.
TEST(OperandSafetyTest, FoldersOfDiscsInOneJobOrFourGiveTheSameFilesAndARerunWritesNothing) {
  for (const char* format : {"chd", "elzma"}) {
    TempDir one, four;
    writeCollection(one.file("games"));
    writeCollection(four.file("games"));
    const std::map<std::string, Bytes> inputs = [&] {
      std::map<std::string, Bytes> files;
      collect(one.file("games"), "", files);
      return files;
    }();
    const ToolRun single = kestrum(one.path(), {"compress", "--format", format, "--jobs", "1", "games"});
    ASSERT_EQ(single.status, 0) << format << "\n" << single.output;
    const ToolRun several = kestrum(four.path(), {"compress", "--format", format, "--jobs", "4", "games"});
    ASSERT_EQ(several.status, 0) << format << "\n" << several.output;
    std::map<std::string, Bytes> a, b;
    collect(one.file("games"), "", a);
    collect(four.file("games"), "", b);
    EXPECT_EQ(a, b) << format;
    const std::vector<std::string> expected =
        std::string(format) == "chd"
            ? std::vector<std::string>{"A/A.chd", "B.chd", "C/C.chd"}
            : std::vector<std::string>{"A/A (Track 1).bin.elzma", "A/A (Track 2).bin.elzma", "B.bin.elzma", "C/C.bin.elzma"};
    for (const auto& name : expected) EXPECT_TRUE(a.count(name)) << format << ": " << name << "\n" << single.output;
    EXPECT_EQ(a.size(), inputs.size() + expected.size() * (std::string(format) == "chd" ? 1 : 2)) << single.output;

    const ToolRun again = kestrum(four.path(), {"compress", "--format", format, "--jobs", "4", "games"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("exists already, skipped"), std::string::npos) << again.output;
    std::map<std::string, Bytes> after;
    collect(four.file("games"), "", after);
    EXPECT_EQ(after, b) << format;

    // As the README gives it.
    const ToolRun tidy = kestrum(four.path(), {"compress", "--format", format, "--jobs", "4", "--delete-source", "games"});
    EXPECT_EQ(tidy.status, 0) << tidy.output;
    for (const char* raw : {"A/A (Track 1).bin", "B.bin", "C/C.bin"}) {
      EXPECT_FALSE(fileExists(four.file("games/") + raw)) << format << ": " << raw << "\n" << tidy.output;
    }
    EXPECT_TRUE(fileExists(four.file("games/C/C.sbi"))) << format;
    expectNothingLost(four.file("games"), inputs, std::string(format) != "chd", format);
    // As the README gives it: every disc of the folder restored into one folder.
    const ToolRun restored = kestrum(four.path(), {"decompress", "--output", "Restored", "games"});
    EXPECT_EQ(restored.status, 0) << restored.output;
    for (const char* raw : {"A/A (Track 1).bin", "A/A (Track 2).bin", "B.bin", "C/C.bin"}) {
      const std::string name = std::string(raw).substr(std::string(raw).rfind('/') + 1);
      EXPECT_EQ(readFile(four.file("Restored/" + name)), inputs.at(raw)) << format << ": " << raw << "\n"
                                                                          << restored.output;
    }
  }
}

// --jobs on a terminal (a pseudo-terminal through script): one progress line for the whole run,
// redrawn in place, and no line per file; in a log one line per disc as its work starts, and
// no run line. The same for compress and verify.
TEST(OperandSafetyTest, SeveralJobsDrawOneRunLineOnATerminalAndALinePerDiscInALog) {
  if (commandOutput("command -v script") .empty()) GTEST_SKIP() << "no script(1) to give the tool a terminal";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"compress", "--format", "chd", "--jobs", "3", "games"}, {"verify", "--jobs", "3", "games"}}) {
    TempDir dir;
    ::mkdir(dir.file("games").c_str(), 0755);
    for (const char* name : {"A.bin", "B.bin", "C.bin"}) writeFile(dir.file(std::string("games/") + name), mixedTrack(600));
    std::string command = std::string(KESTRUM_TOOL);
    for (const auto& a : args) command += " " + quoted(a);
    const std::string onTerminal =
        commandOutput("cd " + quoted(dir.path()) + " && script -qec \"" + command + "\" /dev/null");
    EXPECT_NE(onTerminal.find("\r0 of 3 discs, "), std::string::npos) << onTerminal;
    size_t redrawn = 0;
    for (size_t at = onTerminal.find(" of 3 discs, "); at != std::string::npos; at = onTerminal.find(" of 3 discs, ", at + 1)) {
      ++redrawn;
    }
    EXPECT_GE(redrawn, 2u) << onTerminal;
    for (const char* name : {"A", "B", "C"}) {
      const std::string result = args[0] == "compress" ? std::string("games/") + name + ".bin -> games/" + name + ".chd: "
                                                       : std::string("games/") + name + ".bin: 600 sectors read";
      EXPECT_NE(onTerminal.find(result), std::string::npos) << result << onTerminal;
    }
    EXPECT_EQ(onTerminal.find(" ...\r\n"), std::string::npos) << onTerminal;
    if (args[0] == "compress") {
      for (const char* name : {"A", "B", "C"}) ::unlink(dir.file(std::string("games/") + name + ".chd").c_str());
    }
    const ToolRun inLog = kestrum(dir.path(), args);
    EXPECT_EQ(inLog.status, 0) << inLog.output;
    EXPECT_EQ(inLog.output.find(" discs, "), std::string::npos) << inLog.output;
    for (const char* name : {"A", "B", "C"}) {
      const std::string start = args[0] == "compress" ? std::string("games/") + name + ".bin -> games/" + name + ".chd ...\n"
                                                      : std::string("verify games/") + name + ".bin ...\n";
      const size_t at = inLog.output.find(start);
      EXPECT_NE(at, std::string::npos) << start << inLog.output;
      EXPECT_EQ(at, inLog.output.rfind(start)) << start << inLog.output;
    }
  }
}

}  // namespace
}  // namespace kestrum::test
