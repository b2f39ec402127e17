// ParallelDiscReader: a disc's sectors read through worker threads equal the disc's own, for
// reads that go forward across files, jump ahead or go back; sources read behind a lock (a
// CHD) are read on copies the workers open, and a copy that cannot be opened is an error at
// the read that needs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "support/ContainerFixtures.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"
#include "tool/ChdWriter.h"
#include "tool/ParallelDiscReader.h"

namespace kestrum::test {
namespace {

struct ThreeFileDisc {
  TempDir dir;
  std::vector<uint8_t> raw;  // the disc's sectors end to end
  std::string cue = dir.file("disc.cue");

  ThreeFileDisc() {
    cleanDialogs();
    const std::vector<std::pair<uint32_t, const char*>> files{{300, ".elzma"}, {57, ""}, {410, ".ebz"}};
    std::string sheet;
    for (size_t f = 0; f < files.size(); ++f) {
      const auto data = mixedTrack(files[f].first);
      raw.insert(raw.end(), data.begin(), data.end());
      const std::string name = "t" + std::to_string(f + 1) + ".bin";
      writeFile(dir.file(name), data);
      if (*files[f].second) {
        EXPECT_EQ(compressFile(dir.file(name), files[f].second).status, TrackToolStatus::done);
        std::remove(dir.file(name).c_str());
      }
      sheet += "FILE \"" + name + "\" BINARY\n  TRACK 0" + std::to_string(f + 1) + " MODE2/2352\n    INDEX 01 00:00:00\n";
    }
    writeFile(cue, sheet);
  }
};

std::unique_ptr<Disc> openDisc(const std::string& name) {
  DriveSettings drive;
  drive.readAhead = false;
  return Disc::open(name, drive);
}

std::vector<SectorSource*> sourcesOf(Disc& disc) {
  std::vector<SectorSource*> sources;
  for (const auto& s : disc.drive().sources()) sources.push_back(s.get());
  return sources;
}

TEST(ParallelDiscReader, ReadsForwardAheadAndBackAsTheDisc) {
  ThreeFileDisc disc;
  auto own = openDisc(disc.cue);
  for (unsigned workers : {0u, 1u, 3u}) {
    ParallelDiscReader reader(sourcesOf(*own), [&] { return openDisc(disc.cue); }, workers);
    ASSERT_EQ(reader.sectorCount() * size_t{kSectorSize}, disc.raw.size());
    // (first, count): forward in pieces across both file ends, a jump ahead, a read back.
    const std::vector<std::pair<uint32_t, uint32_t>> reads{{0, 7},     {7, 290},   {297, 70},  {367, 1},
                                                           {600, 100}, {20, 30},   {700, 67}};
    for (const auto& [first, count] : reads) {
      std::vector<uint8_t> out(size_t{count} * kSectorSize);
      reader.read(first, count, out.data());
      EXPECT_EQ(0, std::memcmp(out.data(), disc.raw.data() + size_t{first} * kSectorSize, out.size()))
          << workers << " workers, sectors " << first << "+" << count;
    }
  }
}

TEST(ParallelDiscReader, ACopyThatCannotBeOpenedFailsTheReadsOfItsSource) {
  ThreeFileDisc disc;
  const std::string chd = disc.dir.file("disc.chd");
  ChdWriteOptions options;
  options.hunkFrames = 16;
  ASSERT_EQ(writeChd(disc.cue, chd, options).status, TrackToolStatus::done);
  auto own = openDisc(chd);
  {
    ParallelDiscReader reader(sourcesOf(*own), [&] { return openDisc(chd); }, 2);
    std::vector<uint8_t> out(disc.raw.size());
    reader.read(0, reader.sectorCount(), out.data());
    EXPECT_TRUE(out == disc.raw);
  }
  ParallelDiscReader reader(sourcesOf(*own), [&] { return openDisc(disc.dir.file("gone.chd")); }, 2);
  std::vector<uint8_t> out(kSectorSize);
  try {
    reader.read(0, 1, out.data());
    FAIL() << "read without an error";
  } catch (const Exception& e) {
    EXPECT_NE(e.summary().find("gone.chd"), std::string::npos) << e.summary();
  }
}

// The workers decode several blocks as one task: a damaged block fails the reads that need it,
// and every block beside it reads as it is.
TEST(ParallelDiscReader, ADamagedBlockFailsOnlyTheReadsThatNeedIt) {
  TempDir dir;
  cleanDialogs();
  const auto raw = mixedTrack(300);
  writeFile(dir.file("t.bin"), raw);
  ASSERT_EQ(compressFile(dir.file("t.bin"), ".secm").status, TrackToolStatus::done);
  const auto index = readIndex(dir.file("t.bin.secm.index"));
  auto data = readFile(dir.file("t.bin.secm"));
  data[index[1] + 100] ^= 0x01;  // block 1
  writeFile(dir.file("t.bin.secm"), data);
  auto own = openDisc(dir.file("t.bin.secm"));
  const uint32_t block = own->drive().sources().front()->runLength();
  ASSERT_LT(block, 128u) << "a task of at least 128 sectors holds blocks 0 and 1";
  for (unsigned workers : {0u, 2u}) {
    ParallelDiscReader reader(sourcesOf(*own), [&] { return openDisc(dir.file("t.bin.secm")); }, workers);
    std::vector<uint8_t> out(size_t{block} * kSectorSize);
    for (uint32_t first = 0; first < reader.sectorCount(); first += block) {
      const uint32_t count = std::min(block, reader.sectorCount() - first);
      SCOPED_TRACE(std::to_string(workers) + " workers, sector " + std::to_string(first));
      if (first == block) {
        EXPECT_THROW(reader.read(first, count, out.data()), Exception);
        continue;
      }
      ASSERT_NO_THROW(reader.read(first, count, out.data()));
      EXPECT_EQ(0, std::memcmp(out.data(), raw.data() + size_t{first} * kSectorSize, size_t{count} * kSectorSize));
    }
  }
}

}  // namespace
}  // namespace kestrum::test
