// Whole-image ECM files as sector sources: every sector equal to the image (odd literal runs
// between the sectors too), from two threads at once; damage fails naming the file; the end
// checksum checked on request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/SectorFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Ecm.h"
#include "formats/EcmImageSource.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

TEST(EcmImageSource, EverySectorEqualsTheImageFromOneThreadOrTwo) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd literal runs" : "whole sectors");
    TempDir dir;
    const Bytes image = mixedEcmImage(odd);
    const std::string name = dir.file("game.bin.ecm");
    writeFile(name, ecmOf(image));
    EcmImageSource source(name);
    EXPECT_EQ(source.restoredBytes(), image.size());
    EXPECT_EQ(source.sectorCount(), (image.size() + kSectorSize - 1) / kSectorSize);
    for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{1}, {16, 3}, {1000}}) {
      EXPECT_EQ(firstWrongSector(source, image, runs), -1);
    }
    int64_t wrong[2] = {0, 0};
    std::thread other([&] { wrong[1] = firstWrongSector(source, image, {5, 1}); });
    wrong[0] = firstWrongSector(source, image, {2, 9});
    other.join();
    EXPECT_EQ(wrong[0], -1);
    EXPECT_EQ(wrong[1], -1);
    EXPECT_TRUE(source.checksumMatches());
  }
}

// Opening walks the record headers only: past a long record (a stretch of Mode 1 sectors) it
// reads the next header alone, not the items; where short records alternate (raw Mode 2
// sectors: their first 16 bytes a literal record, the rest a Mode 2 item) the buffer holds
// several headers. A read afterwards still finds every sector.
TEST(EcmImageSource, OpeningReadsTheHeadersNotTheItems) {
  Bytes image;
  for (uint32_t lba = 0; lba < 1500; ++lba) append(image, mode1Sector(lba, 1));
  for (uint32_t lba = 1500; lba < 1520; ++lba) append(image, mode2Sector(lba, 2, lba % 3 == 0));
  append(image, noise(7 * kSectorSize, 4));
  for (uint32_t lba = 1527; lba < 3000; ++lba) append(image, mode1Sector(lba, 3));
  TempDir dir;
  const std::string name = dir.file("long.bin.ecm");
  const Bytes file = ecmOf(image);
  writeFile(name, file);
  EcmImageSource source(name);
  const uint64_t atOpen = source.bytesRead();
  EXPECT_LT(atOpen, file.size() / 40) << atOpen << " of " << file.size() << " bytes read at open";
  EXPECT_EQ(source.restoredBytes(), image.size());
  EXPECT_EQ(firstWrongSector(source, image, {1, 700}), -1);
}

TEST(EcmImageSource, DamagedFilesFailWithTheirName) {
  TempDir dir;
  const Bytes good = ecmOf(mixedEcmImage(true));
  for (const DamagedEcm& c : damagedEcmFiles(good)) {
    const std::string name = dir.file(std::string(c.what) + ".bin.ecm");
    writeFile(name, c.bytes);
    try {
      EcmImageSource source(name);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front(), "Cannot read ECM image " + name) << c.what;
      EXPECT_NE(e.summary().find(c.expected), std::string::npos) << c.what << ": " << e.summary();
    }
  }
  // A damaged sector inside the stream: the image's checksum no longer matches.
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  writeFile(dir.file("flipped.bin.ecm"), flipped);
  EcmImageSource source(dir.file("flipped.bin.ecm"));
  EXPECT_FALSE(source.checksumMatches());
}

}  // namespace
}  // namespace kestrum::test
