// The kestrum command on PBP files written by tests/support/PbpWriter: decompress gives each
// disc back as Redump-style track files and sheet (cut here from the raw discs, on the rule
// the reader states: 2 seconds of pregap before each track after the first), never over a file
// there already; hash --dat judges each disc on its own; verify finds a damaged block; info
// lists each disc; compress --format chd writes a CHD per disc that gives the same tracks (and
// with --delete-source removes the PBP once every one of them reads back identical).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ToolRunner.h"
#include "support/Fixtures.h"
#include "support/PbpWriter.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

using pbpfile::Blocks;

struct DiscPlan {
  std::vector<std::pair<bool, uint32_t>> tracks;  // audio, sectors
  uint32_t firstIndex;
  Blocks blocks;
};

const std::vector<DiscPlan> kSaga = {
    {{{false, 200}, {true, 170}, {true, 37}}, 0, Blocks::deflated},
    {{{false, 90}}, 5000, Blocks::stored},
    {{{false, 160}, {true, 200}}, 9000, Blocks::alternating},
};

std::vector<pbpfile::DiscToWrite> sagaDiscs() {
  std::vector<pbpfile::DiscToWrite> discs;
  for (size_t d = 0; d < kSaga.size(); ++d) {
    discs.push_back(pbpfile::patternDisc(kSaga[d].tracks, kSaga[d].firstIndex, kSaga[d].blocks));
    discs.back().id = "SLUS_0100" + std::to_string(d + 1);
  }
  return discs;
}

// A restored file: its name and bytes.
struct Expected {
  std::string name;
  std::vector<uint8_t> bytes;
};

// What decompress must give for disc d (from 0) of "Saga.pbp": the track files, then the sheet.
std::vector<Expected> expectedFiles(size_t d, const pbpfile::DiscToWrite& disc) {
  const std::string base = d == 0 ? "Saga" : "Saga (Disc " + std::to_string(d + 1) + ")";
  const size_t tracks = disc.tracks.size();
  std::vector<Expected> files;
  std::string sheet;
  for (size_t t = 0; t < tracks; ++t) {
    const uint32_t from = t == 0 ? 0 : disc.tracks[t].lba - 150;
    const uint32_t to = t + 1 < tracks ? disc.tracks[t + 1].lba - 150 : static_cast<uint32_t>(disc.sectors.size() / 2352);
    const std::string name = tracks == 1 ? base + ".bin" : base + " (Track " + std::to_string(t + 1) + ").bin";
    files.push_back({name, std::vector<uint8_t>(disc.sectors.begin() + from * 2352, disc.sectors.begin() + to * 2352)});
    sheet += "FILE \"" + name + "\" BINARY\r\n  TRACK 0" + std::to_string(t + 1) +
             (disc.tracks[t].audio ? " AUDIO\r\n" : " MODE2/2352\r\n") +
             (t == 0 ? "    INDEX 01 00:00:00\r\n" : "    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n");
  }
  files.push_back({base + ".cue", std::vector<uint8_t>(sheet.begin(), sheet.end())});
  return files;
}

std::string linesWith(const std::string& text, const std::string& part) {
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find(part) != std::string::npos) found += line + "\n";
    start = end + 1;
  }
  return found;
}

class PbpTool : public testing::Test {
 protected:
  void SetUp() override {
    discs = sagaDiscs();
    pbp = pbpfile::writePbp(discs);
    writeFile(dir.file("Saga.pbp"), pbp.bytes);
  }
  TempDir dir;
  std::vector<pbpfile::DiscToWrite> discs;
  pbpfile::WrittenPbp pbp;
};

}  // namespace

// The README's commands for PBP files are run here as it gives them: "info Saga.pbp",
// "verify Saga.pbp", "hash --dat redump.dat Saga.pbp", "decompress Saga.pbp" and
// "compress --format chd Saga.pbp".
TEST_F(PbpTool, DecompressGivesEachDiscAsRedumpTrackFilesAndNeverOverwrites) {
  const ToolRun run = runKestrum({"decompress", "Saga.pbp"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (size_t d = 0; d < discs.size(); ++d) {
    for (const Expected& file : expectedFiles(d, discs[d])) {
      ASSERT_TRUE(fileExists(dir.file(file.name))) << file.name << "\n" << run.out;
      EXPECT_TRUE(readFile(dir.file(file.name)) == file.bytes) << file.name;
    }
  }
  // The restored discs open as the PBP's do: their hashes are the same files'.
  const ToolRun fromPbp = runKestrum({"hash", "Saga.pbp"}, dir.path());
  const ToolRun fromCue = runKestrum({"hash", "Saga.cue", "Saga (Disc 2).cue", "Saga (Disc 3).cue"}, dir.path());
  EXPECT_EQ(fromPbp.status, 0) << fromPbp.err;
  std::string pbpLines = linesWith(fromPbp.out, "sha1"), cueLines = linesWith(fromCue.out, "sha1");
  for (std::string* lines : {&pbpLines, &cueLines}) {
    std::string cut;
    for (size_t at = 0; at < lines->size();) {
      const size_t end = lines->find('\n', at);
      const std::string line = lines->substr(at, end - at);
      cut += line.substr(0, line.find("  (from")) + "\n";
      at = end + 1;
    }
    *lines = cut;
  }
  EXPECT_NE(pbpLines.find("Saga (Disc 3) (Track 2).bin  size 823200"), std::string::npos) << pbpLines;
  EXPECT_EQ(pbpLines, cueLines);

  // Again: everything is there, nothing is written; a file of the user's in the way keeps the
  // whole PBP from being restored over it.
  const ToolRun again = runKestrum({"decompress", "Saga.pbp"}, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.out.find("exists already, skipped"), std::string::npos) << again.out;
  std::remove(dir.file("Saga (Disc 3) (Track 2).bin").c_str());
  writeFile(dir.file("Saga (Disc 2).bin"), std::string("the user's own"));
  const ToolRun blocked = runKestrum({"decompress", "Saga.pbp"}, dir.path());
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("Saga.pbp: Saga.cue exists already; it is kept"), std::string::npos) << blocked.err;
  EXPECT_EQ(readFile(dir.file("Saga (Disc 2).bin")), std::vector<uint8_t>({'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'', 's', ' ', 'o', 'w', 'n'}));
  EXPECT_FALSE(fileExists(dir.file("Saga (Disc 3) (Track 2).bin")));
}

TEST_F(PbpTool, HashDatJudgesEachDiscOnItsOwn) {
  std::vector<DatGameFiles> games;
  for (size_t d = 0; d < discs.size(); ++d) {
    DatGameFiles game{"Saga (USA) (Disc " + std::to_string(d + 1) + ")", {}};
    for (Expected& file : expectedFiles(d, discs[d])) {
      // Disc 2's track as the DAT has it differs in one byte from what the PBP holds.
      if (d == 1 && file.name.find(".bin") != std::string::npos) file.bytes[5000] ^= 1;
      writeFile(dir.file("dat-" + file.name), file.bytes);
      game.files.push_back(dir.file("dat-" + file.name) + "=" + file.name);
    }
    games.push_back(game);
  }
  writeDat(dir.file("redump.dat"), games);
  const ToolRun run = runKestrum({"hash", "--dat", "redump.dat", "Saga.pbp"}, dir.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("Disc 1 of Saga.pbp"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Saga (USA) (Disc 1): matches"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Saga (USA) (Disc 3): matches"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("3 discs: 2 match, 1 differ"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Saga (USA) (Disc 2): matches"), std::string::npos) << run.out;
}

TEST_F(PbpTool, InfoListsEachDiscAndVerifyFindsTheDamagedBlock) {
  const ToolRun info = runKestrum({"info", "Saga.pbp"}, dir.path());
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Format: PBP, disc 2 of 3, SLUS_01002"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("  2        audio  00:04:50  00:06:69  00:02:20"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Disc 3 of Saga.pbp"), std::string::npos) << info.out;
  const ToolRun json = runKestrum({"info", "--json", "Saga.pbp"}, dir.path());
  EXPECT_NE(json.out.find("{\"image\":\"Saga.pbp\",\"disc\":3,\"playlist\":\"Saga.pbp\",\"format\":\"PBP, disc 3 of 3, "
                          "SLUS_01003\""),
            std::string::npos)
      << json.out;

  const ToolRun sound = runKestrum({"verify", "Saga.pbp"}, dir.path());
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(linesWith(sound.out, "no damage found"),
            "Saga.pbp: 407 sectors read, no damage found\nSaga.pbp: 90 sectors read, no damage found\n"
            "Saga.pbp: 360 sectors read, no damage found\n")
      << sound.out;
  // Block 3 of disc 3 is a stored one (odd blocks are): a byte of it changed still restores; a
  // deflated one (block 2) changed does not.
  std::vector<uint8_t> damaged = pbp.bytes;
  const uint64_t index = pbp.discs[2] + pbpfile::kIndexAt + 32 * 2;
  const uint64_t at = pbp.discs[2] + pbpfile::kDiscDataAt +
                      (uint64_t{damaged[index]} | uint64_t{damaged[index + 1]} << 8 | uint64_t{damaged[index + 2]} << 16);
  for (uint64_t i = at + 10; i < at + 60; ++i) damaged[i] ^= 0x5A;
  writeFile(dir.file("Damaged.pbp"), damaged);
  const ToolRun bad = runKestrum({"verify", "Damaged.pbp"}, dir.path());
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.err.find("Damaged.pbp: damaged block 2 of disc 3 (sectors 00:02:32 to 00:02:47, bytes "),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find("1 of 23 blocks damaged"), std::string::npos) << bad.err;
}

// compress --format chd --delete-source: a CHD of each disc that chdman verifies and that gives
// the same tracks; the PBP goes once all of them read back identical, and only then; one disc
// failing keeps it, naming that disc. The same whatever the jobs.
enum class Damage { block, tableOfContents };

struct DeleteSourceCase {
  const char* name;
  const char* jobs;
  int damagedDisc;  // from 0; -1: none
  Damage damage;
};

class PbpDeleteSource : public PbpTool, public testing::WithParamInterface<DeleteSourceCase> {};

TEST_P(PbpDeleteSource, RemovesThePbpOnlyOnceEveryDiscReadsBackIdentical) {
  const DeleteSourceCase c = GetParam();
  std::vector<uint8_t> source = pbp.bytes;
  if (c.damagedDisc >= 0) {
    // Its table of contents unreadable, or its second block no longer restoring: a stored one
    // said to be deflated, a deflated one changed.
    const uint64_t entry = pbp.discs[c.damagedDisc] + pbpfile::kIndexAt + 32;
    if (c.damage == Damage::tableOfContents) {
      // The disc does not open at all: nothing of it is planned.
      for (uint64_t i = 0; i < 60; ++i) source[pbp.discs[c.damagedDisc] + pbpfile::kTocAt + i] = 0xEE;
    } else if (source[entry + 4] == 0x00 && source[entry + 5] == 0x93) {
      source[entry + 5] = 0x92;
    } else {
      const uint64_t at = pbp.discs[c.damagedDisc] + pbpfile::kDiscDataAt +
                          (uint64_t{source[entry]} | uint64_t{source[entry + 1]} << 8 | uint64_t{source[entry + 2]} << 16 |
                           uint64_t{source[entry + 3]} << 24);
      for (uint64_t i = at + 10; i < at + 60; ++i) source[i] ^= 0x5A;
    }
    writeFile(dir.file("Saga.pbp"), source);
  }
  const ToolRun run =
      runKestrum({"compress", "--format", "chd", "--delete-source", "--jobs", c.jobs, "Saga.pbp"}, dir.path());
  if (c.damagedDisc < 0) {
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fileExists(dir.file("Saga.pbp"))) << run.out;
    EXPECT_EQ(linesWith(run.out, "Saga.pbp removed"),
              "Saga.pbp removed: disc 1 (Saga.chd), disc 2 (Saga (Disc 2).chd), disc 3 (Saga (Disc 3).chd) read "
              "back identical\n")
        << run.out;
  } else {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    ASSERT_TRUE(fileExists(dir.file("Saga.pbp"))) << run.out;
    EXPECT_TRUE(readFile(dir.file("Saga.pbp")) == source);
    const std::string disc = std::to_string(c.damagedDisc + 1);
    const std::string chd = c.damagedDisc == 0 ? "Saga.chd" : "Saga (Disc " + disc + ").chd";
    EXPECT_EQ(linesWith(run.out, "Saga.pbp:"),
              "Saga.pbp: kept, disc " + disc + " (" + chd + ") was not written and read back identical\n")
        << run.out;
  }
  for (size_t d = 0; d < discs.size(); ++d) {
    const std::string chd = d == 0 ? "Saga.chd" : "Saga (Disc " + std::to_string(d + 1) + ").chd";
    if (static_cast<int>(d) == c.damagedDisc) {
      EXPECT_FALSE(fileExists(dir.file(chd))) << chd;
      continue;
    }
    ASSERT_TRUE(fileExists(dir.file(chd))) << chd;
    ASSERT_EQ(shell("chdman verify -i '" + dir.file(chd) + "' > /dev/null 2>&1"), 0) << chd;
    const ToolRun restored = runKestrum({"decompress", "--output", "from-chd", chd}, dir.path());
    ASSERT_EQ(restored.status, 0) << restored.err;
    for (const Expected& file : expectedFiles(d, discs[d])) {
      EXPECT_TRUE(readFile(dir.file("from-chd/" + file.name)) == file.bytes) << file.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, PbpDeleteSource,
                         testing::Values(DeleteSourceCase{"AllDiscs", "1", -1, Damage::block},
                                         DeleteSourceCase{"AllDiscsThreeJobs", "3", -1, Damage::block},
                                         DeleteSourceCase{"Disc1Damaged", "1", 0, Damage::block},
                                         DeleteSourceCase{"Disc2Damaged", "1", 1, Damage::block},
                                         DeleteSourceCase{"Disc2DamagedThreeJobs", "3", 1, Damage::block},
                                         DeleteSourceCase{"Disc2Unreadable", "1", 1, Damage::tableOfContents},
                                         DeleteSourceCase{"Disc3UnreadableThreeJobs", "3", 2, Damage::tableOfContents}),
                         [](const testing::TestParamInfo<DeleteSourceCase>& run) { return run.param.name; });

// A disc of the PBP refused (another operand would write its CHD too) keeps the PBP, though the
// other discs read back identical.
TEST_F(PbpTool, ADiscRefusedKeepsThePbp) {
  for (const Expected& file : expectedFiles(1, discs[1])) writeFile(dir.file(file.name), file.bytes);
  const ToolRun run =
      runKestrum({"compress", "--format", "chd", "--delete-source", "Saga.pbp", "Saga (Disc 2).cue"}, dir.path());
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("would also be written for"), std::string::npos) << run.err;
  EXPECT_TRUE(fileExists(dir.file("Saga (Disc 3).chd"))) << run.out;
  ASSERT_TRUE(fileExists(dir.file("Saga.pbp"))) << run.out;
  EXPECT_TRUE(readFile(dir.file("Saga.pbp")) == pbp.bytes);
  EXPECT_NE(run.out.find("Saga.pbp: kept, disc 2 (Saga (Disc 2).chd) was not written and read back identical"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fileExists(dir.file("Saga (Disc 2).bin")));
}

TEST_F(PbpTool, CompressToABlockFormatIsRefused) {
  const ToolRun refused = runKestrum({"compress", "--format", "ez", "Saga.pbp"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("a PBP, not raw tracks"), std::string::npos) << refused.err;
}

}  // namespace kestrum::test
