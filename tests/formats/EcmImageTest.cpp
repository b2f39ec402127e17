// Whole-image ECM files made with the project's own encoder: every sector reads back equal
// to the image, also where literal runs of odd lengths lie between the sectors; a sheet whose
// data file is missing finds NAME.ecm; damage fails with the file's name, and the end
// checksum is checked by kestrum verify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/SectorFixtures.h"
#include "codec/Ecm.h"
#include "base/Exception.h"
#include "support/ContainerFixtures.h"
#include "support/Fixtures.h"
#include "formats/EcmImageSource.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

TEST(EcmImageTest, EverySectorReadsBackEqualToTheImage) {
  for (bool odd : {false, true}) {
    TempDir dir;
    const Bytes image = mixedEcmImage(odd);
    const std::string name = dir.file("game.bin.ecm");
    writeFile(name, ecmOf(image));
    OpenedImage opened = openImage(name);
    EXPECT_EQ(opened.extension, ".bin.ecm");
    const uint32_t sectors = static_cast<uint32_t>((image.size() + kSectorSize - 1) / kSectorSize);
    // A partial last sector counts as a sector of the disc; the file restores to its bytes.
    ASSERT_EQ(opened.reader->length.getAbsoluteFrame(), kLeadInFrames + sectors);
    ASSERT_EQ(opened.reader->files().front().size, image.size());
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t i = 0; i < sectors; ++i) {
        const uint32_t s = pass == 0 ? i : sectors - 1 - i;
        opened.reader->seek(CDTime::fromFrames(kLeadInFrames + s));
        const size_t from = size_t{s} * kSectorSize;
        const size_t size = std::min<size_t>(kSectorSize, image.size() - from);
        ASSERT_EQ(0, std::memcmp(opened.reader->getBuffer(), image.data() + from, size))
            << "sector " << s << (odd ? " with odd literal runs" : "");
      }
    }
    auto* ecm = dynamic_cast<EcmImageSource*>(opened.reader->disc().drive().sources().front().get());
    ASSERT_NE(ecm, nullptr);
    EXPECT_TRUE(ecm->checksumMatches());
  }
}

TEST(EcmImageTest, SheetWhoseDataFileIsMissingFindsTheEcmFile) {
  TempDir dir;
  Bytes image = mixedEcmImage(false);
  writeFile(dir.file("game.bin.ecm"), ecmOf(image));
  writeFile(dir.file("game.cue"),
            "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 MODE2/2352\n    INDEX 01 00:00:40\n");
  OpenedImage opened = openImage(dir.file("game.cue"));
  ASSERT_NE(dynamic_cast<EcmImageSource*>(opened.reader->disc().drive().sources().front().get()), nullptr);
  ASSERT_EQ(opened.tracks.size(), 3u);
  EXPECT_EQ(opened.tracks[2].start.getAbsoluteFrame(), kLeadInFrames + 40);
  opened.reader->seek(CDTime::fromFrames(kLeadInFrames + 45));
  EXPECT_EQ(0, std::memcmp(opened.reader->getBuffer(), image.data() + 45 * kSectorSize, kSectorSize));
}

TEST(EcmImageTest, DamagedFilesFailWithTheirName) {
  TempDir dir;
  const Bytes good = ecmOf(mixedEcmImage(true));
  for (const DamagedEcm& c : damagedEcmFiles(good)) {
    const std::string name = dir.file(std::string(c.what) + ".bin.ecm");
    writeFile(name, c.bytes);
    try {
      openImage(name);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Exception& e) {
      EXPECT_NE(e.summary().find(name), std::string::npos) << e.summary();
      EXPECT_NE(e.summary().find(c.expected), std::string::npos) << c.what << ": " << e.summary();
    }
  }
}

TEST(EcmImageTest, VerifyChecksTheEndChecksumAndDecompressRestoresTheImage) {
  TempDir dir;
  const Bytes image = mixedEcmImage(true);
  Bytes stream = ecmOf(image);
  const std::string good = dir.file("good.bin.ecm");
  writeFile(good, stream);
  const std::string tool = KESTRUM_TOOL;
  EXPECT_EQ(0, std::system((tool + " verify '" + good + "' >/dev/null 2>&1").c_str()));
  EXPECT_EQ(0, std::system((tool + " decompress '" + good + "' >/dev/null 2>&1").c_str()));
  EXPECT_TRUE(readFile(dir.file("good.bin")) == image);
  // kestrum hash gives the image's hashes, not the stream's.
  std::string fromStream = commandOutput(tool + " hash '" + good + "'");
  const std::string from = "  (from " + good + ")";
  ASSERT_NE(fromStream.find(from), std::string::npos);
  fromStream.erase(fromStream.find(from), from.size());
  EXPECT_EQ(fromStream, commandOutput(tool + " hash '" + dir.file("good.bin") + "'"));
  // A changed data byte is served as it is (its sector's EDC and parity are computed again):
  // only the end checksum tells.
  stream[stream.size() - 10] ^= 0x01;
  const std::string bad = dir.file("bad.bin.ecm");
  writeFile(bad, stream);
  EXPECT_NE(0, std::system((tool + " verify '" + bad + "' >/dev/null 2>&1").c_str()));
  EXPECT_NE(0, std::system((tool + " decompress '" + bad + "' >/dev/null 2>&1").c_str()));
  EXPECT_FALSE(fileExists(dir.file("bad.bin")));
  for (const auto& name : listFolder(dir.path())) EXPECT_EQ(name.find(".kestrum-"), std::string::npos) << name;
}

// The output is written as the tool's other outputs are: an existing one is kept unless
// --force, and a temporary a killed run left goes.
TEST(EcmImageTest, DecompressKeepsAnExistingOutputAndClearsStaleTemporaries) {
  TempDir dir;
  const Bytes image = mixedEcmImage(true);
  const std::string ecm = dir.file("game.bin.ecm");
  writeFile(ecm, ecmOf(image));
  writeFile(dir.file("game.bin"), std::string("older"));
  writeFile(dir.file("game.bin.kestrum-AbC123"), std::string("stale"));
  const std::string tool = KESTRUM_TOOL;
  EXPECT_EQ(commandOutput(tool + " decompress '" + ecm + "' 2>&1"),
            "kestrum: " + ecm + ": " + dir.file("game.bin") + " exists already; it is kept (--force replaces it)\n");
  EXPECT_EQ(readFile(dir.file("game.bin")), Bytes({'o', 'l', 'd', 'e', 'r'}));
  EXPECT_EQ(0, std::system((tool + " decompress --force '" + ecm + "' >/dev/null 2>&1").c_str()));
  EXPECT_TRUE(readFile(dir.file("game.bin")) == image);
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.ecm"}));
}

// The tool finds a sheet's data file where the plug-in finds it: the sheet names game.bin,
// and only game.bin.ecm is there.
TEST(EcmImageTest, TheToolReadsASheetWhoseDataFileIsThereOnlyAsEcm) {
  TempDir dir;
  const Bytes image = mixedEcmImage(false);
  writeFile(dir.file("game.bin.ecm"), ecmOf(image));
  writeFile(dir.file("game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("raw.bin"), image);
  const std::string tool = KESTRUM_TOOL, cue = dir.file("game.cue");
  const std::string rawHash = commandOutput(tool + " hash '" + dir.file("raw.bin") + "' 2>&1");
  ASSERT_EQ(rawHash.rfind("raw.bin  size ", 0), 0u) << rawHash;
  const std::string hashed = commandOutput(tool + " hash '" + cue + "' 2>&1");
  const std::string dataLine = "game.bin" + rawHash.substr(7, rawHash.size() - 8) + "  (from " + dir.file("game.bin.ecm") + ")\n";
  EXPECT_EQ(hashed.substr(0, dataLine.size()), dataLine) << hashed;
  EXPECT_EQ(hashed.find("game.cue  size 67  "), dataLine.size()) << hashed;  // then the sheet itself
  const std::string verified = commandOutput(tool + " verify '" + cue + "' 2>&1");
  EXPECT_NE(verified.find(cue + ": 1 files, 1 tracks, no damage found"), std::string::npos) << verified;
  EXPECT_EQ(0, std::system((tool + " decompress '" + cue + "' >/dev/null 2>&1").c_str()));
  EXPECT_TRUE(readFile(dir.file("game.bin")) == image);
}

}  // namespace
}  // namespace kestrum::test
