// Whole-image ECM files as sector sources: every sector equal to the image (odd literal runs
// between the sectors too), from two threads at once; damage fails naming the file; the end
// checksum checked on request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "../codec/SectorFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Ecm.h"
#include "formats/EcmImageSource.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

Bytes ecmOf(const Bytes& image) {
  Bytes stream(image.size() + image.size() / 8 + 4096);
  uint32_t size = static_cast<uint32_t>(stream.size());
  EXPECT_EQ(0, EcmEncode(static_cast<uint32_t>(image.size()), stream.data(), size, image.data()));
  stream.resize(size);
  return stream;
}

// Mode 1, Mode 2 Form 1 and Form 2 runs, noise (a literal run) and, with oddBytes, stretches
// of bytes that are not whole sectors between them.
Bytes mixedImage(bool oddBytes) {
  Bytes image;
  uint32_t lba = 150;
  for (int i = 0; i < 40; ++i) append(image, mode1Sector(lba++, i));
  if (oddBytes) append(image, noise(1001, 7));
  for (int i = 0; i < 50; ++i) append(image, mode2Sector(lba++, 100 + i, i % 4 == 3));
  append(image, noise(3 * kSectorSize, 8));
  if (oddBytes) append(image, noise(17, 9));
  for (int i = 0; i < 37; ++i) append(image, mode1Sector(lba++, 200 + i));
  return image;
}

TEST(EcmImageSource, EverySectorEqualsTheImageFromOneThreadOrTwo) {
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd literal runs" : "whole sectors");
    TempDir dir;
    const Bytes image = mixedImage(odd);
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

TEST(EcmImageSource, DamagedFilesFailWithTheirName) {
  TempDir dir;
  const Bytes good = ecmOf(mixedImage(true));
  Bytes badSignature = good;
  badSignature[0] = 'X';
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes noEnd(good.begin(), good.end() - 4);
  Bytes badHeader(good.begin(), good.begin() + 4);
  for (int i = 0; i < 6; ++i) badHeader.push_back(0xFF);
  const struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  } cases[] = {
      {"signature", badSignature, "not an ECM file"},
      {"truncated", truncated, "truncated"},
      {"no checksum", noEnd, "truncated"},
      {"header", badHeader, "damaged record header"},
      {"empty", {}, "not an ECM file"},
  };
  for (const auto& c : cases) {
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
