// A format is one row of the table and its codec: two rows that are not the program's own
// (ExtraFormatRows.cpp, a zstd format and the same as a build that cannot write it) are taken
// up, with no other edit, by the lists of formats, the test fixtures, the tool's drivers, the
// plug-in's disc reading and the kestrum program built with them (kestrum_extra_formats).
#include <gtest/gtest.h>

#include <zstd.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/ExtraFormatRows.h"
#include "base/Exception.h"
#include "codec/BlockStreamDecoder.h"
#include "codec/Ecm.h"
#include "formats/openImage.h"
#include "platform/Settings.h"
#include "plugin/CDInterface.h"
#include "plugin/openDiscImage.h"
#include "support/ContainerFixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

constexpr uint32_t kTrackSectors = 3 * kZstdBlockSectors + 9;  // a short last block

// The stored blocks of a data file by its index, each unwrapped with zstd and ECM-decoded here,
// apart from the codec under test: the raw track they hold.
std::vector<uint8_t> unwrapped(const std::string& data, const std::string& index) {
  const std::vector<uint8_t> bytes = readFile(data);
  const std::vector<uint32_t> entries = readIndex(index);
  std::vector<uint8_t> raw;
  for (size_t b = 0; b + 1 < entries.size(); ++b) {
    std::vector<uint8_t> ecm(size_t{kZstdBlockSectors + 1} * kSectorSize);
    const size_t ecmSize = ZSTD_decompress(ecm.data(), ecm.size(), bytes.data() + entries[b], entries[b + 1] - entries[b]);
    if (ZSTD_isError(ecmSize)) ADD_FAILURE() << "block " << b << " is not a zstd frame";
    std::vector<uint8_t> sectors(size_t{kZstdBlockSectors} * kSectorSize);
    EcmStreamDecoder decoder;
    decoder.start(sectors.data(), static_cast<uint32_t>(sectors.size()));
    EXPECT_EQ(decoder.decode(ecm.data(), static_cast<uint32_t>(ecmSize), true), 0) << "block " << b;
    raw.insert(raw.end(), sectors.begin(), sectors.begin() + decoder.produced());
  }
  return raw;
}

// Every sector of the image as the plug-in reads it for its host, opened as CDRopen opens it.
std::vector<uint8_t> readThroughPlugin(const std::string& image, uint32_t sectors) {
  closeDisc();
  forgetOpenedDiscs();
  Settings::values["autorun"] = image;
  openDiscImage();
  std::vector<uint8_t> read;
  for (uint32_t s = 0; s < sectors; ++s) {
    if (!openDisc->readSector(CDTime::fromFrames(150 + s))) break;
    read.insert(read.end(), openDisc->sectorBuffer(), openDisc->sectorBuffer() + kSectorSize);
  }
  closeDisc();
  return read;
}

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// kestrum_extra_formats with args in folder, its standard output and error captured (the
// error in a file of logs).
ToolRun runKestrum(const std::vector<std::string>& args, const std::string& folder, const TempDir& logs) {
  std::string command = "cd '" + folder + "' && '" KESTRUM_TOOL "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  const std::string errName = logs.file("stderr");
  command += " 2>'" + errName + "' </dev/null";
  ToolRun run;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.out.append(buffer, n);
  const int status = ::pclose(out);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<uint8_t> err = readFile(errName);
  run.err.assign(err.begin(), err.end());
  return run;
}

class ExtraFormat : public testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
    raw = mixedTrack(kTrackSectors);
    writeFile(dir.file("game.bin"), raw);
  }
  void TearDown() override {
    closeDisc();
    forgetOpenedDiscs();
    clearSettings();
  }
  ToolRun kestrum(const std::vector<std::string>& args) { return runKestrum(args, dir.path(), logs); }
  TempDir dir, logs;
  std::vector<uint8_t> raw;
};

}  // namespace

TEST(ExtraFormatRow, EveryListOfFormatsTakesItUp) {
  EXPECT_EQ(compressedFormatOf("Game.bin.EZSTD"), &zstdRow());
  EXPECT_EQ(findCompressedFormat(".ezs"), &zstdReadOnlyRow());
  EXPECT_EQ(std::string(imageKindOf("game.bin.ezstd")), "compressed track");
  EXPECT_EQ(compressedFormatNames("|", "|"), "ez|ebz|elzma|elzo|secm|ezstd|ezs");
  EXPECT_EQ(imageFilePattern(), "Common image files (*.{cue,ccd,bin,img,bwi,chd,ecm,secm,elzo,ez,ebz,elzma,ezstd,ezs,m3u,pbp})");
  std::vector<std::string> fixtures;
  for (const FormatCase& format : formatCases()) fixtures.push_back(format.extension);
  EXPECT_EQ(fixtures, (std::vector<std::string>{".ebz", ".elzma", ".secm", ".elzo", ".ez", ".ezstd", ".ezs"}));
  EXPECT_EQ(formatCases()[5].sectorsPerBlock, kZstdBlockSectors);
}

TEST_F(ExtraFormat, TheToolWritesItAndRestoresItAndThePluginReadsIt) {
  const std::string data = dir.file("game.bin.ezstd");
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ezstd").status, TrackToolStatus::done);
  EXPECT_EQ(readIndex(indexFileOf(dir.file("game.bin"), ".ezstd")).size(), 5u);  // four blocks
  EXPECT_TRUE(unwrapped(data, indexFileOf(dir.file("game.bin"), ".ezstd")) == raw);

  EXPECT_TRUE(readThroughPlugin(data, kTrackSectors) == raw);
  // A sheet naming the raw file finds the compressed copy once the raw file is gone.
  writeFile(dir.file("game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  std::filesystem::rename(dir.file("game.bin"), dir.file("original.bin"));
  EXPECT_TRUE(readThroughPlugin(dir.file("game.cue"), kTrackSectors) == raw);

  const TrackToolResult restored =
      decompressTrack(dir.file("game.bin"), std::make_unique<CompressedTrackSource>(data, zstdRow()), 2);
  ASSERT_EQ(restored.status, TrackToolStatus::done) << restored.error;
  EXPECT_TRUE(readFile(dir.file("game.bin")) == raw);
}

TEST_F(ExtraFormat, ADamagedBlockFailsWithTheRowsError) {
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ezstd").status, TrackToolStatus::done);
  std::vector<uint8_t> bytes = readFile(dir.file("game.bin.ezstd"));
  const std::vector<uint32_t> entries = readIndex(indexFileOf(dir.file("game.bin"), ".ezstd"));
  bytes[entries[1] + 2] ^= 0xFF;  // the second block's zstd frame header
  writeFile(dir.file("game.bin.ezstd"), bytes);
  CompressedTrackSource track(dir.file("game.bin.ezstd"), zstdRow());
  std::vector<uint8_t> sector(kSectorSize);
  track.read(0, 1, sector.data());
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), raw.begin()));
  try {
    track.read(kZstdBlockSectors, 1, sector.data());
    ADD_FAILURE() << "the damaged block read";
  } catch (const Exception& e) {
    EXPECT_NE(e.getText().find("ZstdDecompress error"), std::string::npos) << e.getText();
  }
}

TEST_F(ExtraFormat, AFormatThisBuildCannotWriteIsReadButNeverWritten) {
  const TrackToolResult refused = compressFile(dir.file("game.bin"), ".ezs");
  EXPECT_EQ(refused.status, TrackToolStatus::failed);
  EXPECT_NE(refused.error.find("Cannot write .ezs files"), std::string::npos) << refused.error;
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"game.bin"});
  // Its files, as a build that writes them left them, read as any other.
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ezstd").status, TrackToolStatus::done);
  std::filesystem::rename(dir.file("game.bin.ezstd"), dir.file("game.bin.ezs"));
  std::filesystem::rename(dir.file("game.bin.ezstd.index"), dir.file("game.bin.ezs.index"));
  EXPECT_TRUE(readThroughPlugin(dir.file("game.bin.ezs"), kTrackSectors) == raw);
}

// The kestrum program linked with the rows: listed, compressed, verified and restored by name.
TEST_F(ExtraFormat, TheKestrumProgramListsWritesVerifiesAndRestoresIt) {
  const ToolRun listed = kestrum({"formats"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("ez\t.ez\t100\twrites\nezstd\t.ezstd\t64\twrites\nezs\t.ezs\t64\treads only\n"),
            std::string::npos)
      << listed.out;
  const std::string help = kestrum({"--help"}).out;
  // The advice on which to write names the writable row alone; the notes on checksums, both.
  for (const char* words : {"--format ez|ebz|elzma|elzo|secm|ezstd]", "ez, elzo and ezstd are many times\n",
                            "\n      .elzo, .secm, .ezstd and .ezs files are said to carry no checksum.",
                            "on purpose. .elzo, .secm, .ezstd\n      and .ezs carry no checksum of their own:"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words << "\n" << help;
  }

  const ToolRun refused = kestrum({"compress", "--format", "ezs", "game.bin"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("this build cannot write ezs files"), std::string::npos) << refused.err;
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"game.bin"});

  ASSERT_EQ(kestrum({"compress", "--format", "ezstd", "game.bin"}).status, 0);
  EXPECT_TRUE(unwrapped(dir.file("game.bin.ezstd"), dir.file("game.bin.ezstd.index")) == raw);
  const ToolRun verified = kestrum({"verify", "game.bin.ezstd"});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  EXPECT_NE(verified.out.find("game.bin.ezstd: .ezstd carries no checksum of its own (ECM's end checksum leaves the "
                              "payload of Form 2 sectors out, and zstd has none): "),
            std::string::npos)
      << verified.out;
  EXPECT_NE(verified.out.find("For keeping, .elzma, .ez, .ebz or CHD carry a check."), std::string::npos);
  std::filesystem::rename(dir.file("game.bin"), dir.file("original.bin"));
  const ToolRun restored = kestrum({"decompress", "game.bin.ezstd"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_TRUE(readFile(dir.file("game.bin")) == raw);
}
