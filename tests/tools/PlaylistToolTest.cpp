// Playlists on the command line: info, verify and hash of every disc a playlist names,
// compress of a playlist, and m3u writing the playlists of a folder's games of several discs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "commands/RedumpDiscSets.h"
#include "platform/RegularFile.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"
#include "KestrumInFolder.h"

namespace kestrum::test {
namespace {

std::string textOf(const std::string& name) {
  const auto bytes = readFile(name);
  return std::string(bytes.begin(), bytes.end());
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// "Saga (USA) (Disc 1).cue" with its .bin (300 sectors) and a bare "Saga (USA) (Disc 2).bin"
// (450 sectors), and the playlist Saga (USA).m3u of both.
void writeSaga(const TempDir& dir) {
  writeFile(dir.file("Saga (USA) (Disc 1).bin"), patternImage(300));
  writeFile(dir.file("Saga (USA) (Disc 1).cue"),
            "FILE \"Saga (USA) (Disc 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("Saga (USA) (Disc 2).bin"), patternImage(450, 9000));
  writeFile(dir.file("Saga (USA).m3u"), "# Saga\r\nSaga (USA) (Disc 1).cue\r\nSaga (USA) (Disc 2).bin\r\n");
}

}  // namespace

// The README's commands for games of several discs are run here as it gives them: "m3u .",
// "info \"Saga (USA).m3u\"" and "compress --format chd --delete-source \"Saga (USA).m3u\"".
TEST(PlaylistTool, InfoVerifyAndHashTakeEveryDiscOneBlockEach) {
  TempDir dir;
  writeSaga(dir);
  const Ran info = kestrum(dir.path(), "info 'Saga (USA).m3u'");
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Disc 1 of Saga (USA).m3u: Saga (USA) (Disc 1).cue\nImage: "),
            std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Length: 00:06:00 (300 sectors)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\n\nDisc 2 of Saga (USA).m3u: "), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Length: 00:08:00 (450 sectors)"), std::string::npos) << info.out;
  EXPECT_EQ(count(info.out, "Image: "), 2u);

  const Ran verify = kestrum(dir.path(), "verify 'Saga (USA).m3u'");
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_NE(verify.out.find("300 sectors read, no damage found"), std::string::npos) << verify.out;
  EXPECT_NE(verify.out.find("450 sectors read, no damage found"), std::string::npos) << verify.out;

  const Ran hash = kestrum(dir.path(), "hash 'Saga (USA).m3u'");
  EXPECT_EQ(hash.status, 0) << hash.out;
  EXPECT_EQ(count(hash.out, " of Saga (USA).m3u: "), 2u) << hash.out;
  EXPECT_EQ(count(hash.out, "sha1 "), 3u) << hash.out;  // the .bin and .cue of disc 1, the .bin of disc 2

  // A playlist naming a missing disc is one error naming the playlist, the line and the file.
  writeFile(dir.file("broken.m3u"), "Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 3).cue\n");
  const Ran broken = kestrum(dir.path(), "info broken.m3u");
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("Line 2 of the playlist broken.m3u: Saga (USA) (Disc 3).cue"), std::string::npos)
      << broken.out;
}

TEST(PlaylistTool, CompressOfAPlaylistWritesOneNamingTheNewFilesAndKeepsTheOld) {
  TempDir dir;
  writeSaga(dir);
  const std::string original = textOf(dir.file("Saga (USA).m3u"));
  // A playlist of that name already there is kept unless --force, and nothing is compressed.
  writeFile(dir.file("Saga (USA) (chd).m3u"), "mine\n");
  const Ran kept = kestrum(dir.path(), "compress --format chd --delete-source 'Saga (USA).m3u'");
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.out.find("Saga (USA) (chd).m3u exists already; it is kept (--force replaces it)"), std::string::npos)
      << kept.out;
  EXPECT_FALSE(pathExists(dir.file("Saga (USA) (Disc 1).chd")));
  EXPECT_EQ(textOf(dir.file("Saga (USA) (chd).m3u")), "mine\n");
  ::unlink(dir.file("Saga (USA) (chd).m3u").c_str());

  const Ran chd = kestrum(dir.path(), "compress --format chd --delete-source 'Saga (USA).m3u'");
  ASSERT_EQ(chd.status, 0) << chd.out;
  EXPECT_EQ(textOf(dir.file("Saga (USA) (chd).m3u")), "Saga (USA) (Disc 1).chd\nSaga (USA) (Disc 2).chd\n");
  EXPECT_EQ(textOf(dir.file("Saga (USA).m3u")), original);  // never removed, never changed
  EXPECT_FALSE(pathExists(dir.file("Saga (USA) (Disc 2).bin")));
  const Ran info = kestrum(dir.path(), "verify 'Saga (USA) (chd).m3u'");
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_EQ(count(info.out, "no damage found"), 2u) << info.out;

  // A block format: a sheet stands for its compressed files, a bare file's line gains the extension.
  TempDir other;
  writeSaga(other);
  const Ran ez = kestrum(other.path(), "compress --format ez --delete-source 'Saga (USA).m3u'");
  ASSERT_EQ(ez.status, 0) << ez.out;
  EXPECT_EQ(textOf(other.file("Saga (USA) (ez).m3u")), "Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 2).bin.ez\n");
  EXPECT_EQ(kestrum(other.path(), "verify 'Saga (USA) (ez).m3u'").status, 0);
}

// With --output DIR the CHDs are written there, and so is the playlist naming them: one beside
// the old playlist would name files that are not there.
TEST(PlaylistTool, CompressOfAPlaylistToChdWithOutputWritesItBesideTheNewDiscs) {
  TempDir dir;
  writeSaga(dir);
  const Ran chd = kestrum(dir.path(), "compress --format chd --delete-source --output out 'Saga (USA).m3u'");
  ASSERT_EQ(chd.status, 0) << chd.out;
  EXPECT_FALSE(pathExists(dir.file("Saga (USA) (chd).m3u"))) << chd.out;
  EXPECT_EQ(textOf(dir.file("out/Saga (USA) (chd).m3u")), "Saga (USA) (Disc 1).chd\nSaga (USA) (Disc 2).chd\n");
  EXPECT_NE(chd.out.find("out/Saga (USA) (chd).m3u written"), std::string::npos) << chd.out;
  const Ran verify = kestrum(dir.path(), "verify 'out/Saga (USA) (chd).m3u'");
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(count(verify.out, "no damage found"), 2u) << verify.out;
}

TEST(PlaylistTool, M3uWritesAPlaylistForEachGameOfSeveralDiscs) {
  TempDir dir;
  writeSaga(dir);
  ::unlink(dir.file("Saga (USA).m3u").c_str());
  // Another game, compressed: its discs are CHDs and a .bin.ecm; a game of one disc; tracks.
  writeFile(dir.file("Quest (Europe) (Disc 1).chd"), "x");
  writeFile(dir.file("Quest (Europe) (Disc 2).bin.ecm"), "x");
  writeFile(dir.file("Quest (Europe) (Disc 3).bin.elzma"), "x");
  writeFile(dir.file("Quest (Europe) (Disc 3).bin.elzma.index"), "x");
  writeFile(dir.file("Solo (Japan) (Disc 1) (Track 1).bin"), "x");
  writeFile(dir.file("Solo (Japan) (Disc 1) (Track 2).bin"), "x");
  const Ran run = kestrum(dir.path(), "m3u .");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(textOf(dir.file("Saga (USA).m3u")), "Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 2).bin\n");
  EXPECT_EQ(textOf(dir.file("Quest (Europe).m3u")),
            "Quest (Europe) (Disc 1).chd\nQuest (Europe) (Disc 2).bin.ecm\nQuest (Europe) (Disc 3).bin.elzma\n");
  EXPECT_NE(run.out.find("Saga (USA).m3u written: Saga (USA) (Disc 1).cue, Saga (USA) (Disc 2).bin"),
            std::string::npos) << run.out;
  EXPECT_FALSE(pathExists(dir.file("Solo (Japan).m3u")));

  // The plug-in opens what it wrote: disc 2 of Saga through the playlist.
  EXPECT_NE(kestrum(dir.path(), "info 'Saga (USA).m3u'").out.find("450 sectors"), std::string::npos);

  // Kept unless --force.
  writeFile(dir.file("Saga (USA).m3u"), "mine\n");
  const Ran kept = kestrum(dir.path(), "m3u .");
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.out.find("Saga (USA).m3u exists already; it is kept (--force replaces it)"), std::string::npos)
      << kept.out;
  EXPECT_EQ(textOf(dir.file("Saga (USA).m3u")), "mine\n");
  EXPECT_EQ(kestrum(dir.path(), "m3u --force .").status, 0);
  EXPECT_EQ(textOf(dir.file("Saga (USA).m3u")), "Saga (USA) (Disc 1).cue\nSaga (USA) (Disc 2).bin\n");

  EXPECT_EQ(kestrum(dir.path(), "m3u 'Saga (USA).m3u'").status, 1);  // not a folder
  EXPECT_EQ(kestrum(dir.path(), "m3u").status, 2);
}

TEST(RedumpDiscSets, NamesAndWhichFileStandsForADisc) {
  const std::vector<cli::DiscSet> sets = cli::redumpDiscSets({
      "Game (USA) (Disc 2).bin", "Game (USA) (Disc 2).cue", "Game (USA) (Disc 1).chd", "Game (USA) (Disc 1).cue",
      "Game (USA) (Disc 10).iso", "Other (Disc 1).img", "Other (Disc 2).ccd", "Other (Disc 2).img",
      "Other (Disc 2).sub", "Not (Disc A).cue", "(Disc 1).cue", "Game (USA) (Disc 1).cue.kestrum-abcdef",
      "Game (USA).m3u", "Demo (Disc 0).cue",
  });
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].game, "Game (USA)");
  EXPECT_EQ(sets[0].discs, (std::vector<std::string>{"Game (USA) (Disc 1).cue", "Game (USA) (Disc 2).cue",
                                                     "Game (USA) (Disc 10).iso"}));
  EXPECT_EQ(sets[0].numbers, (std::vector<unsigned>{1, 2, 10}));
  EXPECT_EQ(sets[1].game, "Other");
  EXPECT_EQ(sets[1].discs, (std::vector<std::string>{"Other (Disc 1).img", "Other (Disc 2).ccd"}));
}

}  // namespace kestrum::test
