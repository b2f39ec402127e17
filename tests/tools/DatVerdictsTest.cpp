// hash --dat over a collection: each disc judged on its own against one database, one verdict
// each, whatever kind of image the disc is, and a summary; the exit status says the worst.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/SectorFixtures.h"
#include "support/ContainerFixtures.h"
#include "ToolRunner.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

struct Collection {
  TempDir dir;
  std::vector<DatGameFiles> games;

  // A Redump-style disc: NAME.cue (CR LF) and "NAME (Track N).bin", track 1 data, the others
  // audio; listed in the database as they are now. The sheet's name.
  std::string disc(const std::string& name, const std::vector<uint32_t>& sectors, bool listed = true) {
    std::string sheet;
    DatGameFiles game{name, {}};
    for (size_t t = 0; t < sectors.size(); ++t) {
      const std::string file = sectors.size() == 1 ? name + ".bin" : name + " (Track " + std::to_string(t + 1) + ").bin";
      writeFile(dir.file(file), mixedTrack(sectors[t]));
      sheet += "FILE \"" + file + "\" BINARY\r\n  TRACK 0" + std::to_string(t + 1) +
               (t == 0 ? " MODE2/2352\r\n" : " AUDIO\r\n") + "    INDEX 01 00:00:00\r\n";
      game.files.push_back(dir.file(file));
    }
    writeFile(dir.file(name + ".cue"), sheet);
    game.files.push_back(dir.file(name + ".cue"));
    if (listed) games.push_back(game);
    return name + ".cue";
  }
  ToolRun kestrum(const std::vector<std::string>& args) { return runKestrum(args, dir.path()); }
  void remove(const std::string& name) { std::remove(dir.file(name).c_str()); }
};

std::string lineWith(const std::string& text, const std::string& start) {
  const size_t at = text.rfind("\n" + start) != std::string::npos ? text.rfind("\n" + start) + 1
                                                                  : (text.rfind(start, 0) == 0 ? 0 : std::string::npos);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

TEST(DatVerdicts, EachDiscOfACollectionGetsItsOwnVerdictAndTheSummaryCountsThem) {
  Collection c;
  // The discs as they were dumped, and the database of them.
  const std::string good = c.disc("Good (USA)", {120, 60});
  const std::string bad = c.disc("Bad (USA)", {100, 50});
  // A one-track disc, kept under another name without its sheet.
  writeFile(c.dir.file("my copy.bin"), mixedTrack(90));
  writeFile(c.dir.file("Renamed (Europe).cue"), std::string("FILE \"Renamed (Europe).bin\" BINARY\r\n"));
  c.games.push_back({"Renamed (Europe)", {c.dir.file("my copy.bin=Renamed (Europe).bin"), c.dir.file("Renamed (Europe).cue")}});
  const std::string missing = c.disc("Missing (USA)", {80, 40, 30});
  const std::string homebrew = c.disc("Homebrew", {70}, false);
  // CloneCD: control file, image and subchannel, all three in the database.
  writeFile(c.dir.file("Clone (Japan).img"), mixedTrack(130));
  writeFile(c.dir.file("Clone (Japan).ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"));
  writeFile(c.dir.file("Clone (Japan).sub"), noise(130 * 96, 7));
  c.games.push_back({"Clone (Japan)", {c.dir.file("Clone (Japan).ccd"), c.dir.file("Clone (Japan).img"),
                                       c.dir.file("Clone (Japan).sub")}});
  // One-track discs whose sheets are as Redump (and a CHD's restoration) write them.
  c.disc("Chd (USA)", {150});
  const std::string lzma = c.disc("Lzma (USA)", {110, 45});
  c.disc("Single (USA)", {60});
  const std::string ecmSheet = c.disc("Ecm (USA)", {1});
  Bytes ecmImage;
  for (uint32_t s = 0; s < 40; ++s) append(ecmImage, mode2Sector(s, s, s % 3 == 0));
  writeFile(c.dir.file("Ecm (USA).bin"), ecmImage);
  std::vector<std::string> discs = {good, bad, "my copy.bin", missing, homebrew, "Clone (Japan).ccd", "Chd (USA).chd",
                                    lzma, "Single (USA).bin.ez", ecmSheet};
  c.disc("Flac (USA)", {90, 75, 60});
  discs.push_back("Flac (USA) (flac).cue");
  // A game of two discs, given as its playlist: each disc judged on its own.
  c.disc("Saga (USA) (Disc 1)", {50});
  c.disc("Saga (USA) (Disc 2)", {55, 20});
  writeFile(c.dir.file("Saga (USA).m3u"), std::string("Saga (USA) (Disc 1).cue\r\nSaga (USA) (Disc 2).cue\r\n"));
  discs.push_back("Saga (USA).m3u");
  const size_t discCount = discs.size() + 1;
  writeDat(c.dir.file("redump.dat"), c.games);

  // What became of them: a bad dump, a lost track, and copies in every kind of image.
  std::vector<uint8_t> track = readFile(c.dir.file("Bad (USA) (Track 2).bin"));
  track[5000] ^= 0x40;
  writeFile(c.dir.file("Bad (USA) (Track 2).bin"), track);
  c.remove("Missing (USA) (Track 3).bin");
  ASSERT_EQ(c.kestrum({"compress", "--format", "chd", "Chd (USA).cue"}).status, 0);
  c.remove("Chd (USA).bin");
  c.remove("Chd (USA).cue");
  ASSERT_EQ(c.kestrum({"compress", "--delete-source", lzma}).status, 0);
  ASSERT_EQ(c.kestrum({"compress", "--format", "ez", "--delete-source", "Single (USA).bin"}).status, 0);
  writeFile(c.dir.file("Ecm (USA).bin.ecm"), ecmOf(ecmImage));
  c.remove("Ecm (USA).bin");
  // The audio tracks as FLAC files beside the data track, named by a sheet of their own.
  ASSERT_EQ(c.kestrum({"compress", "--format", "ez", "--audio", "flac", "Flac (USA).cue"}).status, 0);

  std::vector<std::string> args = {"hash", "--dat", "redump.dat"};
  args.insert(args.end(), discs.begin(), discs.end());
  const ToolRun run = c.kestrum(args);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(lineWith(run.out, "Good (USA):"), "Good (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Bad (USA):").rfind("Bad (USA): differs: Bad (USA) (Track 2).bin (crc ", 0), 0u) << run.out;
  EXPECT_EQ(lineWith(run.out, "Bad (USA):").find("Track 1"), std::string::npos) << run.out;
  EXPECT_EQ(lineWith(run.out, "Renamed (Europe):"), "Renamed (Europe): matches") << run.out;
  EXPECT_NE(run.out.find("\n  my copy.bin matches Renamed (Europe).bin of the DAT under another name\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(lineWith(run.out, "Missing (USA):"), "Missing (USA): missing Missing (USA) (Track 3).bin") << run.out;
  EXPECT_EQ(lineWith(run.out, "Homebrew.cue:"), "Homebrew.cue: not in the DAT") << run.out;
  EXPECT_NE(run.out.find("\nClone (Japan).sub  size 12480  crc32 "), std::string::npos) << run.out;
  EXPECT_EQ(lineWith(run.out, "Clone (Japan):"), "Clone (Japan): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Chd (USA):"), "Chd (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Lzma (USA):"), "Lzma (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Single (USA):"), "Single (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Ecm (USA):"), "Ecm (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Flac (USA):"), "Flac (USA): matches") << run.out;
  EXPECT_NE(run.out.find("\n  Flac (USA) (flac).cue matches Flac (USA).cue of the DAT under another name\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Disc 2 of Saga (USA).m3u: Saga (USA) (Disc 2).cue\n"), std::string::npos) << run.out;
  EXPECT_EQ(lineWith(run.out, "Saga (USA) (Disc 1):"), "Saga (USA) (Disc 1): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Saga (USA) (Disc 2):"), "Saga (USA) (Disc 2): matches") << run.out;
  const size_t matching = discCount - 3;
  EXPECT_EQ(lineWith(run.out, std::to_string(discCount) + " discs:"),
            std::to_string(discCount) + " discs: " + std::to_string(matching) +
                " match, 2 differ, 1 not in the DAT, 0 unreadable")
      << run.out;
  // The one error line: the file the sheet names that is not there.
  EXPECT_EQ(run.err.rfind("kestrum: Missing (USA).cue: Cannot open file: Missing (USA) (Track 3).bin", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

  // The good ones alone: status 0; with --quiet nothing at all.
  std::vector<std::string> goodArgs = {"hash", "--dat", "redump.dat"};
  for (const auto& d : discs) {
    if (d != bad && d != missing && d != homebrew) goodArgs.push_back(d);
  }
  ToolRun goodRun = c.kestrum(goodArgs);
  EXPECT_EQ(goodRun.status, 0) << goodRun.out << goodRun.err;
  goodArgs.insert(goodArgs.begin() + 1, "--quiet");
  goodRun = c.kestrum(goodArgs);
  EXPECT_EQ(goodRun.status, 0);
  EXPECT_EQ(goodRun.out + goodRun.err, "");

  // --quiet over the whole collection: the verdicts that are not matches, and the errors.
  args.insert(args.begin() + 1, "--quiet");
  const ToolRun quiet = c.kestrum(args);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.end(), '\n'), 3) << quiet.out;
  EXPECT_EQ(quiet.out.find("matches"), std::string::npos) << quiet.out;

  // --json: one document with a verdict per disc and the summary, read by Python's parser.
  args[1] = "--json";
  const ToolRun json = c.kestrum(args);
  EXPECT_EQ(json.status, 1);
  writeFile(c.dir.file("out.json"), json.out);
  const std::string check =
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "v = {x['disc']: x['verdict'] for x in d['discs']}\n"
      "assert d['command'] == 'hash' and d['status'] == 1, d\n"
      "assert v['Good (USA).cue'] == 'matches' and v['Bad (USA).cue'] == 'differs', v\n"
      "assert v['Missing (USA).cue'] == 'missing files' and v['Homebrew.cue'] == 'not in the DAT', v\n"
      "assert d['summary'] == {'match': len(v) - 3, 'differ': 2, 'notInDat': 1, 'unreadable': 0}, d['summary']\n"
      "assert [f['name'] for f in d['discs'][5]['files']] == ['Clone (Japan).img', 'Clone (Japan).ccd', 'Clone (Japan).sub']\n";
  writeFile(c.dir.file("check.py"), check);
  EXPECT_EQ(shell("python3 '" + c.dir.file("check.py") + "' '" + c.dir.file("out.json") + "'"), 0) << json.out;
}

TEST(DatVerdicts, AFileThatCannotBeReadOrABadDatabaseIsStatusTwo) {
  Collection c;
  c.disc("Good (USA)", {120, 60});
  c.disc("Damaged (USA)", {100});
  writeDat(c.dir.file("redump.dat"), c.games);
  ASSERT_EQ(c.kestrum({"compress", "--format", "ez", "Damaged (USA).bin"}).status, 0);
  c.remove("Damaged (USA).bin");
  std::vector<uint8_t> data = readFile(c.dir.file("Damaged (USA).bin.ez"));
  data[data.size() / 2] ^= 0xFF;
  writeFile(c.dir.file("Damaged (USA).bin.ez"), data);

  ToolRun run = c.kestrum({"hash", "--dat", "redump.dat", "Good (USA).cue", "Damaged (USA).cue"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_EQ(lineWith(run.out, "Good (USA):"), "Good (USA): matches") << run.out;
  EXPECT_EQ(lineWith(run.out, "Damaged (USA).cue:").rfind("Damaged (USA).cue: unreadable: Damaged (USA).bin.ez: ", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("\n2 discs: 1 match, 0 differ, 0 not in the DAT, 1 unreadable\n"), std::string::npos) << run.out;

  writeFile(c.dir.file("broken.dat"), std::string("<datafile><game name=\"x\">"));
  run = c.kestrum({"hash", "--dat", "broken.dat", "Good (USA).cue"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

// The "kestrum: ..." lines of a run's standard error, in order.
std::vector<std::string> errorsOf(const std::string& err) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    if (err.compare(at, 9, "kestrum: ") == 0) lines.push_back(err.substr(at, end - at));
  }
  return lines;
}

// The other lines (a file's work starting), in any order.
std::multiset<std::string> startsOf(const std::string& err) {
  std::multiset<std::string> lines;
  for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    if (err.compare(at, 9, "kestrum: ") != 0) lines.insert(err.substr(at, end - at));
  }
  return lines;
}

// A collection given as its folder: every disc found once (the files a sheet or playlist names,
// the subchannel file, the database and text are no discs of their own), each judged on its
// own in the order found; hash, verify and info say the same with --jobs 8 as with one job.
TEST(DatVerdicts, AFolderIsCheckedDiscByDiscAndEightJobsSayWhatOneSays) {
  Collection c;
  ASSERT_EQ(::mkdir(c.dir.file("Saga").c_str(), 0755), 0);
  c.disc("Good (USA)", {120, 60});
  c.disc("Bad (USA)", {100, 50});
  c.disc("Missing (USA)", {80, 40, 30});
  c.disc("Homebrew", {70}, false);
  c.disc("Chd (USA)", {150});
  c.disc("Lzma (USA)", {110, 45});
  writeFile(c.dir.file("Clone (Japan).img"), mixedTrack(130));
  writeFile(c.dir.file("Clone (Japan).ccd"), std::string("[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n"));
  writeFile(c.dir.file("Clone (Japan).sub"), noise(130 * 96, 7));
  c.games.push_back({"Clone (Japan)", {c.dir.file("Clone (Japan).ccd"), c.dir.file("Clone (Japan).img"),
                                       c.dir.file("Clone (Japan).sub")}});
  c.disc("Saga (USA) (Disc 1)", {50});
  c.disc("Saga (USA) (Disc 2)", {55, 20});
  writeFile(c.dir.file("Saga/Saga (USA).m3u"), std::string("Saga (USA) (Disc 1).cue\r\nSaga (USA) (Disc 2).cue\r\n"));
  writeFile(c.dir.file("notes.txt"), std::string("my collection\n"));
  writeDat(c.dir.file("redump.dat"), c.games);
  ASSERT_EQ(shell("cd '" + c.dir.path() + "' && mv -- 'Saga (USA) (Disc'* Saga/"), 0);
  std::vector<uint8_t> track = readFile(c.dir.file("Bad (USA) (Track 2).bin"));
  track[5000] ^= 0x40;
  writeFile(c.dir.file("Bad (USA) (Track 2).bin"), track);
  c.remove("Missing (USA) (Track 3).bin");
  ASSERT_EQ(c.kestrum({"compress", "--format", "chd", "--delete-source", "Chd (USA).cue"}).status, 0);
  ASSERT_EQ(c.kestrum({"compress", "--delete-source", "Lzma (USA).cue"}).status, 0);

  const ToolRun one = c.kestrum({"hash", "--dat", "redump.dat", "--jobs", "1", "."});
  EXPECT_EQ(one.status, 1) << one.out << one.err;
  const std::vector<std::string> verdicts = {"./Bad (USA).cue:", "Bad (USA): differs: ", "Chd (USA): matches",
                                             "Clone (Japan): matches", "Good (USA): matches", "./Homebrew.cue: not in",
                                             "Lzma (USA): matches", "Missing (USA): missing ",
                                             "Saga (USA) (Disc 1): matches", "Saga (USA) (Disc 2): matches"};
  size_t at = 0;
  for (const std::string& verdict : verdicts) {
    if (verdict.back() == ':') continue;  // a name, not a verdict line
    const size_t found = one.out.find("\n" + verdict, at);
    EXPECT_NE(found, std::string::npos) << "in order: " << verdict << "\n" << one.out;
    if (found != std::string::npos) at = found + 1;
  }
  EXPECT_EQ(lineWith(one.out, "9 discs:"), "9 discs: 6 match, 2 differ, 1 not in the DAT, 0 unreadable") << one.out;
  EXPECT_EQ(one.out.find("Clone (Japan).img  size"), one.out.rfind("Clone (Japan).img  size")) << one.out;
  EXPECT_EQ(one.err.rfind("kestrum: ./Missing (USA).cue: Cannot open file: Missing (USA) (Track 3).bin: ", 0), 0u) << one.err;
  EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 1) << one.err;
  const ToolRun eight = c.kestrum({"hash", "--dat", "redump.dat", "--jobs", "8", "."});
  EXPECT_EQ(eight.status, one.status);
  EXPECT_EQ(eight.out, one.out);
  EXPECT_EQ(eight.err, one.err);

  // verify and hash without a database: the same discs, the same words in any number of jobs.
  for (const char* command : {"verify", "hash"}) {
    const ToolRun a = c.kestrum({command, "--jobs", "1", "."});
    const ToolRun b = c.kestrum({command, "--jobs", "8", "."});
    EXPECT_EQ(a.status, 1) << command << "\n" << a.out << a.err;
    EXPECT_EQ(b.status, a.status) << command;
    EXPECT_EQ(b.out, a.out) << command;
    // The errors in order; the lines that say which file's work starts come as they start.
    EXPECT_EQ(errorsOf(b.err), errorsOf(a.err)) << command;
    EXPECT_EQ(startsOf(b.err), startsOf(a.err)) << command;
  }
  const ToolRun verified = c.kestrum({"verify", "."});
  EXPECT_NE(verified.out.find("./Good (USA).cue: 2 files, 2 tracks, no damage found\n"), std::string::npos) << verified.out;
  EXPECT_NE(verified.out.find("./Saga/Saga (USA) (Disc 2).cue: 2 files, 2 tracks, no damage found\n"), std::string::npos)
      << verified.out;
  const ToolRun described = c.kestrum({"info", "."});
  EXPECT_EQ(described.status, 1) << described.err;  // Missing (USA) does not open
  size_t images = 0;
  for (size_t i = described.out.find("Image: "); i != std::string::npos; i = described.out.find("Image: ", i + 1)) ++images;
  EXPECT_EQ(images, 8u) << described.out;

  // --json: one document for the folder, a disc each.
  for (const char* command : {"info", "verify", "hash"}) {
    const ToolRun json = c.kestrum({command, "--json", "."});
    writeFile(c.dir.file(std::string(command) + ".json"), json.out);
  }
  const std::string check =
      "import json, sys\n"
      "d = sys.argv[1]\n"
      "i = json.load(open(d + '/info.json'))\n"
      "assert i['command'] == 'info' and len(i['discs']) == 8, i\n"
      "v = json.load(open(d + '/verify.json'))\n"
      "assert v['command'] == 'verify' and len(v['images']) == 9 and v['status'] == 1, v\n"
      "h = json.load(open(d + '/hash.json'))\n"
      "assert [x['disc'] for x in h['discs']][:3] == ['./Bad (USA).cue', './Chd (USA).chd', './Clone (Japan).ccd'], h\n"
      "assert len(h['discs']) == 9, h\n";
  writeFile(c.dir.file("check.py"), check);
  EXPECT_EQ(shell("python3 '" + c.dir.file("check.py") + "' '" + c.dir.path() + "'"), 0);

  // The README's lines, as it gives them, over the collection moved into Games/.
  ASSERT_EQ(shell("cd '" + c.dir.path() + "' && mkdir Games && mv -- *.bin *.cue *.ccd *.img *.sub *.chd *.elzma "
                  "*.index notes.txt Saga Games/ && cp redump.dat 'Sony - PlayStation.dat'"),
            0);
  const ToolRun readme = c.kestrum({"hash", "--dat", "Sony - PlayStation.dat", "--jobs", "4", "Games"});
  EXPECT_EQ(readme.status, 1);
  EXPECT_EQ(lineWith(readme.out, "9 discs:"), "9 discs: 6 match, 2 differ, 1 not in the DAT, 0 unreadable") << readme.out;
  EXPECT_EQ(c.kestrum({"verify", "--jobs", "4", "Games"}).out, c.kestrum({"verify", "--jobs", "1", "Games"}).out);
  const ToolRun infoRun = c.kestrum({"info", "Games"});
  EXPECT_NE(infoRun.out.find("Image: Games/Saga/Saga (USA) (Disc 2).cue\n"), std::string::npos) << infoRun.out;

  // A file given by name that is no disc image: skipped with the reason, exit status 1.
  for (const char* command : {"info", "verify"}) {
    const ToolRun run = runKestrum({command, "notes.txt", "Good (USA).cue"}, c.dir.file("Games"));
    EXPECT_EQ(run.status, 1) << command;
    EXPECT_EQ(errorsOf(run.err), std::vector<std::string>{"kestrum: notes.txt: not a disc image: its 14 bytes are not "
                                                           "a whole number of 2352-byte sectors; skipped"})
        << command;
    EXPECT_NE(run.out.find("Good (USA).cue"), std::string::npos) << command << "\n" << run.out;
  }
}

// A CHD made from an ISO image (2048-byte sectors) hashes as the .iso that decompress gives
// back: the ISO's own hashes under its name, no sheet, and so the DAT's entry of the ISO.
TEST(DatVerdicts, ACHDOfAnIsoImageHashesAsTheIsoItRestores) {
  Collection c;
  std::vector<uint8_t> iso(size_t{40} * 2048);
  for (size_t i = 0; i < iso.size(); ++i) iso[i] = static_cast<uint8_t>((i * 7 + i / 2048) & 0xFF);
  const char descriptor[] = "\x01" "CD001";
  std::copy(descriptor, descriptor + 6, iso.begin() + 16 * 2048);
  writeFile(c.dir.file("Iso Game.iso"), iso);
  c.games.push_back({"Iso Game", {c.dir.file("Iso Game.iso")}});
  writeDat(c.dir.file("redump.dat"), c.games);
  const ToolRun ofIso = c.kestrum({"hash", "Iso Game.iso"});
  ASSERT_EQ(ofIso.status, 0) << ofIso.err;
  ASSERT_EQ(c.kestrum({"compress", "--format", "chd", "--delete-source", "Iso Game.iso"}).status, 0);
  const ToolRun ofChd = c.kestrum({"hash", "Iso Game.chd"});
  EXPECT_EQ(ofChd.status, 0) << ofChd.err;
  EXPECT_EQ(ofChd.out, ofIso.out.substr(0, ofIso.out.size() - 1) + "  (from Iso Game.chd)\n");
  const ToolRun judged = c.kestrum({"hash", "--dat", "redump.dat", "Iso Game.chd"});
  EXPECT_EQ(judged.status, 0) << judged.out << judged.err;
  EXPECT_EQ(lineWith(judged.out, "Iso Game:"), "Iso Game: matches") << judged.out;
}

}  // namespace
}  // namespace kestrum::test
