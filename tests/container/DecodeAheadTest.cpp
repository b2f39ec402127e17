// Readers of every compressed format with their decode-ahead worker: the bytes of the plain
// track in any order of reading (sequential, backwards, random, two files at once) in both
// cache modes, and a damaged block failing on every call that needs it with the error that
// decoding it in one go gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "ContainerFixtures.h"
#include "codec/CompressedFormats.h"
#include "codec/BlockCodec.h"
#include "base/Exception.h"
#include "image/CompressedFileInterface.h"
#include "image/DecodeAheadWorker.h"
#include "tool/createFileInterface.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

CDTime sectorTime(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector); }

std::unique_ptr<FileInterface> openReader(const std::string& name) {
  std::string extension;
  return std::unique_ptr<FileInterface>(createFileInterface(name, extension));
}

BlockFormat formatOf(const std::string& extension) {
  for (BlockFormat f : {BlockFormat::ez, BlockFormat::ebz, BlockFormat::elzma, BlockFormat::secm, BlockFormat::elzo})
    if (extension == compressedFormat(f).extension()) return f;
  return BlockFormat::ez;
}

class DecodeAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  // Two and a half blocks of the format, compressed; returns the data file.
  std::string makeTrack(const FormatCase& format, const std::string& name = "game.bin") {
    sectors = format.sectorsPerBlock * 5 / 2;
    plain = mixedTrack(sectors);
    writeFile(dir.file(name), plain);
    EXPECT_EQ(compressFile(dir.file(name), format.extension).status, TrackToolStatus::done);
    return dir.file(name + format.extension);
  }
  void expectSector(FileInterface& reader, uint32_t sector) {
    reader.seek(sectorTime(sector));
    ASSERT_EQ(std::memcmp(reader.getBuffer(), plain.data() + size_t{sector} * 2352, 2352), 0) << "sector " << sector;
  }
  TempDir dir;
  std::vector<uint8_t> plain;
  uint32_t sectors = 0;
};

}  // namespace

TEST_F(DecodeAheadTest, EveryOrderOfReadingGivesThePlainTrack) {
  for (const auto& format : kFormats) {
    const std::string data = makeTrack(format);
    for (const char* mode : {"old", "new"}) {
      SCOPED_TRACE(std::string(format.extension) + " cachemode " + mode);
      Settings::values["cachemode"] = mode;
      Settings::values["cachesize"] = "300";
      auto reader = openReader(data);
      const DecodeAheadWorker* worker = dynamic_cast<CompressedFileInterface&>(*reader).decodeAhead();
      ASSERT_NE(worker, nullptr);
      for (uint32_t s = 0; s < sectors; ++s) expectSector(*reader, s);
      for (uint32_t s = sectors; s-- > 0;) expectSector(*reader, s);
      std::mt19937 random(static_cast<uint32_t>(format.sectorsPerBlock));
      for (int i = 0; i < 300; ++i) expectSector(*reader, random() % sectors);
      if (std::string(format.extension) == ".ebz") {
        // Its blocks hold several bzip2 blocks: a jump hands part of a block to the worker.
        EXPECT_GT(worker->partsHandedOver(), 0u);
      }
    }
  }
}

// Reading on, interleaved with jumps across the track (a host's emulation thread and its audio
// thread reading CD audio, one call at a time): a jump abandons the block the worker decodes,
// and that slot may be taken for another block before the reader that waited for it wakes.
TEST_F(DecodeAheadTest, ReadingOnInterleavedWithJumpsGivesThePlainTrack) {
  const FormatCase& format = kFormats[1];  // .elzma: slow enough for jumps to meet the worker busy
  sectors = format.sectorsPerBlock * 15 / 2;
  plain = mixedTrack(sectors);
  writeFile(dir.file("game.bin"), plain);
  ASSERT_EQ(compressFile(dir.file("game.bin"), format.extension).status, TrackToolStatus::done);
  auto reader = openReader(dir.file("game.bin") + format.extension);
  std::mt19937 random(27);
  for (uint32_t i = 0; i < 1500; ++i) {
    expectSector(*reader, (i * 3) % sectors);
    expectSector(*reader, static_cast<uint32_t>(random() % sectors));
    if (HasFatalFailure()) return;
  }
}

TEST_F(DecodeAheadTest, TwoFilesReadInTurnKeepTheirOwnBlocks) {
  const std::string a = makeTrack(kFormats[1], "a.bin");  // .elzma
  const std::vector<uint8_t> plainA = plain;
  const uint32_t sectorsA = sectors;
  const std::string b = makeTrack(kFormats[3], "b.bin");  // .elzo
  auto readerA = openReader(a);
  auto readerB = openReader(b);
  std::mt19937 random(15);
  for (int i = 0; i < 400; ++i) {
    const uint32_t s = i % 50 == 0 ? static_cast<uint32_t>(random() % sectorsA) : static_cast<uint32_t>(i % sectorsA);
    readerA->seek(sectorTime(s));
    ASSERT_EQ(std::memcmp(readerA->getBuffer(), plainA.data() + size_t{s} * 2352, 2352), 0) << "a " << s;
    expectSector(*readerB, static_cast<uint32_t>((i * 7) % sectors));
  }
}

TEST_F(DecodeAheadTest, DamagedBlockFailsOnEveryCallThatNeedsIt) {
  for (const auto& format : kFormats) {
    SCOPED_TRACE(format.extension);
    const std::string data = makeTrack(format);
    const auto index = readIndex(indexFileOf(dir.file("game.bin"), format.extension));
    auto bytes = readFile(data);
    for (uint32_t at = index[1]; at < index[1] + 16; ++at) bytes[at] ^= 0x5A;  // the front of block 1
    writeFile(data, bytes);
    // What decoding the stored block in one go raises.
    std::string expected;
    {
      std::vector<uint8_t> raw(format.sectorsPerBlock * 2352);
      uint32_t size = static_cast<uint32_t>(raw.size());
      try {
        compressedFormat(formatOf(format.extension)).oracleDecompress(raw.data(), bytes.data() + index[1], index[2] - index[1], size);
      } catch (const Exception& e) {
        expected = e.summary();
      }
      ASSERT_FALSE(expected.empty());
    }
    auto reader = openReader(data);
    const uint32_t S = format.sectorsPerBlock;
    // Into block 1 from block 0 (decoded ahead), then jumps into it, each twice.
    for (uint32_t s = 0; s < S; ++s) expectSector(*reader, s);
    for (uint32_t s : {S, S + 1, 2 * S - 1, S + S / 2, S, 2 * S - 1}) {
      cleanDialogs();
      try {
        reader->seek(sectorTime(s));
        ADD_FAILURE() << "sector " << s << " of the damaged block was served";
      } catch (const Exception& e) {
        // One damaged-block error naming block 1, with the codec's own text as its reason.
        EXPECT_EQ(e.messages.front().rfind("Damaged block 1 (sectors ", 0), 0u) << e.messages.front();
        ASSERT_EQ(e.messages.size(), 2u);
        EXPECT_EQ(e.messages[1], expected) << s;
        EXPECT_TRUE(headlessDialogs()->log.empty()) << "raised plainly, shown where it leaves the system";
      }
      expectSector(*reader, s - S);  // the blocks around it are served right
      expectSector(*reader, s + S < sectors ? s + S : sectors - 1);
    }
  }
}

TEST_F(DecodeAheadTest, DestroyingAReaderWhileItsWorkerDecodesStopsTheWorker) {
  // Each reader is destroyed right after a jump, with its worker in the middle of a block.
  const std::string data = makeTrack(kFormats[1]);  // .elzma: the slowest to decode
  for (uint32_t s : {0u, 250u, 499u, 120u}) {
    auto reader = openReader(data);
    expectSector(*reader, s);
  }
  auto reader = openReader(data);
  auto* worker = dynamic_cast<CompressedFileInterface&>(*reader).decodeAhead();
  expectSector(*reader, 10);
  worker->stop();  // as unloading the library does: from now on blocks are decoded on this thread
  for (uint32_t s : {420u, 230u, 11u}) expectSector(*reader, s);
}

TEST_F(DecodeAheadTest, AJumpDecodesOnTheCallersThreadAndReadingOnTakesTheWorkersBlocks) {
  const std::string data = makeTrack(kFormats[0]);  // three blocks
  auto reader = openReader(data);
  auto* worker = dynamic_cast<CompressedFileInterface&>(*reader).decodeAhead();
  const uint32_t S = kFormats[0].sectorsPerBlock;
  auto settleAt = [&](uint64_t blocks) {
    for (int i = 0; i < 1000 && worker->blocksDecoded() < blocks; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(worker->blocksDecoded(), blocks);
  };
  EXPECT_EQ(worker->blocksDecodedByCaller(), 1u);  // the last block, read by opening
  expectSector(*reader, 3);  // a jump to block 0: decoded here, block 1 by the worker
  EXPECT_EQ(worker->blocksDecodedByCaller(), 2u);
  settleAt(3);
  expectSector(*reader, S);
  expectSector(*reader, 2 * S + 1);
  expectSector(*reader, 1);  // all still kept
  EXPECT_EQ(worker->blocksDecodedByCaller(), 2u);
  EXPECT_EQ(worker->blocksDecoded(), 3u);
}
