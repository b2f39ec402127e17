// Compressed tracks of every format as sector sources: the plain track's bytes in any run of
// reads and from two threads at once, exactly as long as the track they were made from; the
// index found and checked; a damaged block failing on every read that needs it with the error
// that decoding it in one go gives; a read given up; scratch memory released and taken again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ContainerFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/BlockCodec.h"
#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

class CompressedTrackSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  // sectors of a mixed track (default: two and a half blocks), compressed; returns the data file.
  std::string makeTrack(const FormatCase& format, uint32_t count = 0, const std::string& name = "game.bin") {
    sectors = count ? count : format.sectorsPerBlock * 5 / 2;
    plain = mixedTrack(sectors);
    writeFile(dir.file(name), plain);
    EXPECT_EQ(compressFile(dir.file(name), format.extension).status, TrackToolStatus::done);
    return dir.file(name + format.extension);
  }
  static const CompressedFormat& rowOf(const FormatCase& format) { return *findCompressedFormat(format.extension); }

  TempDir dir;
  uint32_t sectors = 0;
  std::vector<uint8_t> plain;
};

std::string openError(const std::string& name, const CompressedFormat& row) {
  try {
    CompressedTrackSource source(name, row);
  } catch (const Exception& e) {
    std::string text;
    for (const auto& line : e.messages) text += line + "\n";
    return text + e.file + ":" + std::to_string(e.line);
  }
  return "opened";
}

std::string siteOf(const ErrorSite& site) { return std::string(site.file) + ":" + std::to_string(site.line); }

// The id of the site a read raised at (damagedBlock and compressedBlockUnreadable show the same
// line and file); 0 when it raised nothing.
uint32_t siteIdOfRead(SectorSource& source, uint32_t first, uint32_t count) {
  std::vector<uint8_t> out(size_t{count} * kSectorSize);
  try {
    source.read(first, count, out.data());
  } catch (const Exception& e) {
    return e.siteId;
  }
  return 0;
}

// Does something when the decoder asks for help (part way through a .ebz block) and declines
// the help, so that the decoder goes on by itself.
class WhenAsked final : public BlockStreamDecoder::Helper {
 public:
  explicit WhenAsked(std::function<void()> action) : action_(std::move(action)) {}
  bool post(Job&) override {
    ++asked;
    action_();
    return false;
  }
  void finish(Job&) override {}
  int asked = 0;

 private:
  std::function<void()> action_;
};

}  // namespace

TEST_F(CompressedTrackSourceTest, EveryFormatServesThePlainTrackInAnyRunOfReads) {
  for (const auto& format : formatCases()) {
    const uint32_t S = format.sectorsPerBlock;
    for (uint32_t count : {S * 5 / 2, 2 * S, 1u}) {
      SCOPED_TRACE(std::string(format.extension) + " of " + std::to_string(count) + " sectors");
      CompressedTrackSource source(makeTrack(format, count), rowOf(format));
      EXPECT_EQ(source.sectorCount(), count);
      EXPECT_EQ(source.restoredBytes(), uint64_t{count} * kSectorSize);
      EXPECT_EQ(source.runLength(), S);
      EXPECT_EQ(source.indexFileName(), indexFileOf(dir.file("game.bin"), format.extension));
      EXPECT_EQ(source.scratchesKept(), 0u) << "opening keeps no decoder";
      for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{S}, {S - 1, 2, S + 3}, {13}, {count}}) {
        EXPECT_EQ(firstWrongSector(source, plain, runs), -1);
      }
      EXPECT_EQ(readSectors(source, count - 1, 1), sectorsOf(plain, count - 1, 1));
      EXPECT_EQ(readError(source, count - 1, 2),
                "Seek past end of compressed track\n" + siteOf(site::seekPastEndOfCompressedTrack));
    }
  }
}

TEST_F(CompressedTrackSourceTest, TwoThreadsReadingOneTrackAtOnceGetEveryByteRight) {
  for (const auto& format : formatCases()) {
    SCOPED_TRACE(format.extension);
    CompressedTrackSource source(makeTrack(format, format.sectorsPerBlock * 2 + 7), rowOf(format));
    int64_t wrong[2] = {-1, -1};
    std::thread other([&] { wrong[1] = firstWrongSector(source, plain, {3, 1, 40}); });
    wrong[0] = firstWrongSector(source, plain, {17, 2});
    other.join();
    EXPECT_EQ(wrong[0], -1);
    EXPECT_EQ(wrong[1], -1);
    EXPECT_GE(source.scratchesKept(), 1u);
    EXPECT_LE(source.scratchesKept(), 2u);
  }
}

TEST_F(CompressedTrackSourceTest, ReleaseFreesTheScratchAndTheNextReadTakesItAgain) {
  const FormatCase format = formatCase(".ebz");
  ASSERT_STREQ(format.extension, ".ebz");
  CompressedTrackSource source(makeTrack(format), rowOf(format));
  EXPECT_EQ(readSectors(source, 5, 3), sectorsOf(plain, 5, 3));
  EXPECT_EQ(source.scratchesKept(), 1u);
  source.release();
  EXPECT_EQ(source.scratchesKept(), 0u);
  EXPECT_EQ(firstWrongSector(source, plain, {11}), -1);
  EXPECT_EQ(source.scratchesKept(), 1u);
  // Released while a read is under way: its scratch goes when the read ends.
  WhenAsked helper([&] { source.release(); });
  SectorReadControl control;
  control.helper = &helper;
  EXPECT_EQ(readSectors(source, 0, format.sectorsPerBlock, control), sectorsOf(plain, 0, format.sectorsPerBlock));
  EXPECT_EQ(helper.asked, 1);
  EXPECT_EQ(source.scratchesKept(), 0u);
}

TEST_F(CompressedTrackSourceTest, AnAbandonedReadGivesUpAndTheNextReadIsRight) {
  for (const auto& format : formatCases()) {
    SCOPED_TRACE(format.extension);
    const uint32_t S = format.sectorsPerBlock;
    CompressedTrackSource source(makeTrack(format), rowOf(format));
    std::atomic<bool> abandon{true};
    SectorReadControl control;
    control.abandon = &abandon;
    EXPECT_THROW(readSectors(source, 0, S, control), SectorReadAbandoned);
    abandon = false;
    EXPECT_EQ(readSectors(source, 0, 2 * S, control), sectorsOf(plain, 0, 2 * S));
  }
  // Abandoned part way through a block: a .ebz block asks for help in the middle of its decoding.
  const FormatCase ebz = formatCase(".ebz");
  ASSERT_STREQ(ebz.extension, ".ebz");
  CompressedTrackSource source(makeTrack(ebz), rowOf(ebz));
  std::atomic<bool> abandon{false};
  WhenAsked helper([&] { abandon = true; });
  SectorReadControl control;
  control.abandon = &abandon;
  control.helper = &helper;
  EXPECT_THROW(readSectors(source, 0, ebz.sectorsPerBlock, control), SectorReadAbandoned);
  EXPECT_EQ(helper.asked, 1);
  EXPECT_EQ(firstWrongSector(source, plain, {ebz.sectorsPerBlock}), -1);
}

TEST_F(CompressedTrackSourceTest, ADamagedBlockFailsOnEveryReadThatNeedsItAndTheOthersRead) {
  for (const auto& format : formatCases()) {
    SCOPED_TRACE(format.extension);
    const std::string data = makeTrack(format);
    const auto index = readIndex(indexFileOf(dir.file("game.bin"), format.extension));
    auto bytes = readFile(data);
    for (uint32_t at = index[1]; at < index[1] + 16; ++at) bytes[at] ^= 0x5A;  // the front of block 1
    writeFile(data, bytes);
    const CompressedFormat& row = rowOf(format);
    std::string expected;  // what decoding the stored block in one go raises
    {
      std::vector<uint8_t> raw(format.sectorsPerBlock * kSectorSize);
      uint32_t size = static_cast<uint32_t>(raw.size());
      try {
        compressedFormat(row.format).oracleDecompress(raw.data(), bytes.data() + index[1], index[2] - index[1], size);
      } catch (const Exception& e) {
        expected = e.summary();
      }
      ASSERT_FALSE(expected.empty());
    }
    CompressedTrackSource source(data, row);
    cleanDialogs();
    const uint32_t S = format.sectorsPerBlock;
    const std::string error = "Damaged block 1 (sectors " + CDTime::fromFrames(kLeadInFrames + S).msfText() + " to " +
                              CDTime::fromFrames(kLeadInFrames + 2 * S - 1).msfText() + ") of " + data + "\n" +
                              expected + "\n" + siteOf(site::damagedBlock);
    const struct Read {
      uint32_t first, count;
    } reads[] = {{S, 1}, {2 * S - 1, 1}, {0, 2 * S}, {S + S / 2, S}, {S, 1}};
    for (const Read& r : reads) {
      EXPECT_EQ(readError(source, r.first, r.count), error) << r.first << "+" << r.count;
      EXPECT_EQ(siteIdOfRead(source, r.first, r.count), site::damagedBlock.id);
      EXPECT_EQ(readSectors(source, 0, S), sectorsOf(plain, 0, S));
      EXPECT_EQ(readSectors(source, 2 * S, sectors - 2 * S), sectorsOf(plain, 2 * S, sectors - 2 * S));
    }
    EXPECT_TRUE(headlessDialogs()->log.empty()) << "raised plainly, shown where it leaves the system";
  }
}

TEST_F(CompressedTrackSourceTest, ADamagedLastBlockIsRefusedAtOpen) {
  const FormatCase format = formatCase(".ez");
  const std::string data = makeTrack(format);
  const auto index = readIndex(indexFileOf(dir.file("game.bin"), format.extension));
  auto bytes = readFile(data);
  for (uint32_t at = index[2]; at < index[2] + 8; ++at) bytes[at] ^= 0xFF;
  writeFile(data, bytes);
  const std::string error = openError(data, rowOf(format));
  EXPECT_EQ(error.rfind("Damaged block 2 (sectors from " + CDTime::fromFrames(kLeadInFrames + 200).msfText() + ") of " +
                            data + "\n",
                        0),
            0u)
      << error;
}

// A failing read fails the blocks it reaches; a file cut short since it was opened is another
// file than the one opened, and none of its blocks is served.
TEST_F(CompressedTrackSourceTest, ADataFileThatFailsAfterOpenFailsItsBlocksOnlyAndOneThatShrankFailsAll) {
  const FormatCase format = formatCase(".elzo");
  const uint32_t S = format.sectorsPerBlock;
  const std::string data = makeTrack(format);
  const auto index = readIndex(indexFileOf(dir.file("game.bin"), format.extension));
  CompressedTrackSource source(data, rowOf(format));
  {
    ReadFaultScope fault(data, index[1] + 10, EIO);
    EXPECT_EQ(readError(source, S, 1), "Cannot read file: " + data + "\nblock 1 cannot be read: Input/output error\n" +
                                           siteOf(site::compressedBlockUnreadable));
    EXPECT_EQ(siteIdOfRead(source, S, 1), site::compressedBlockUnreadable.id);
    EXPECT_EQ(readSectors(source, 0, S), sectorsOf(plain, 0, S));
  }
  ASSERT_EQ(::truncate(data.c_str(), static_cast<off_t>(index[2] + 1)), 0);
  EXPECT_EQ(readError(source, 2 * S, 1), "Cannot read file: " + data + "\nblock 2 cannot be read: the file holds " +
                                             std::to_string(index[2] + 1) + " bytes now, " +
                                             std::to_string(index[3]) + " when it was opened\n" +
                                             siteOf(site::compressedBlockUnreadable));
  EXPECT_EQ(readError(source, S, 1), "Cannot read file: " + data + "\nblock 1 cannot be read: the file holds " +
                                         std::to_string(index[2] + 1) + " bytes now, " + std::to_string(index[3]) +
                                         " when it was opened\n" + siteOf(site::compressedBlockUnreadable));
}

TEST_F(CompressedTrackSourceTest, TheIndexIsFoundAndCheckedWithTodaysTexts) {
  const FormatCase format = formatCase(".ebz");  // .ebz
  const CompressedFormat& row = rowOf(format);
  const std::string site = siteOf(row.indexSite);
  const std::string data = makeTrack(format);
  const std::string index = indexFileOf(dir.file("game.bin"), format.extension);
  const std::vector<uint32_t> good = readIndex(index);
  const uint32_t dataSize = static_cast<uint32_t>(readFile(data).size());
  const std::string track = dir.file("game.bin.track");
  const struct Case {
    const char* what;
    std::vector<uint32_t> entries;  // empty: no index at all
    std::string expected;
  } cases[] = {
      {"no index", {},
       "Cannot open file: " + track + "\nNo such file or directory\nAlso looked for the index " + data + ".index\n" + site},
      {"an entry past the data", {0, good[1], dataSize + 1},
       "Damaged index file: " + index + "\nentry 2 (" + std::to_string(dataSize + 1) +
           ") lies past the end of the data file (" + std::to_string(dataSize) + " bytes)\n" + site},
      {"entries going back", {0, good[2], good[1], dataSize},
       "Damaged index file: " + index + "\nentry 2 (" + std::to_string(good[1]) + ") is smaller than entry 1 (" +
           std::to_string(good[2]) + ")\n" + site},
      {"one entry", {0}, "Seek past end of compressed track\n" + siteOf(site::seekPastEndOfCompressedTrack)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(index.c_str());
    if (!c.entries.empty()) writeIndex(index, c.entries);
    EXPECT_EQ(openError(data, row), c.expected);
  }
  // A block longer than a block can be: a data file padded so that the entry fits in it.
  {
    const uint32_t tooLong = (format.sectorsPerBlock + 1) * kSectorSize + 1;
    std::vector<uint8_t> padded(tooLong + 10, 0);
    const std::string big = dir.file("big.bin.ebz");
    writeFile(big, padded);
    writeIndex(big + ".index", {0, tooLong});
    EXPECT_EQ(openError(big, row), "Damaged index file: " + big + ".index\nblock 0 is " + std::to_string(tooLong) +
                                       " bytes long, more than the " + std::to_string(tooLong - 1) +
                                       " a block can take\n" + site);
  }
  // The older index name is found when the newer one is not there; the newer one wins.
  ::unlink(index.c_str());
  writeIndex(track, good);
  {
    CompressedTrackSource source(data, row);
    EXPECT_EQ(source.indexFileName(), track);
    EXPECT_EQ(firstWrongSector(source, plain, {100}), -1);
  }
  writeIndex(index, good);
  writeIndex(track, {0});
  CompressedTrackSource source(data, row);
  EXPECT_EQ(source.indexFileName(), index);
}
