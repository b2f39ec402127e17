// The compressed track readers: every format written by the tool and read back, the index
// rules, and damaged indexes and blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <memory>
#include <typeinfo>

#include "platform/ErrorDisplay.h"
#include "ContainerFixtures.h"
#include "base/Exception.h"
#include "image/BZIndexFileInterface.h"
#include "image/CompressedFileInterface.h"
#include "image/DecodeAheadWorker.h"
#include "image/ECMIndexFileInterface.h"
#include "image/LZMAIndexFileInterface.h"
#include "image/LZOIndexFileInterface.h"
#include "image/ZTableFileInterface.h"
#include "tool/createFileInterface.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

CDTime sectorTime(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector); }

// The caller owns the reader. The extension that createFileInterface reports is dropped here;
// CreateFileInterfaceTest is where it is checked.
std::unique_ptr<FileInterface> openReader(const std::string& name) {
  std::string extension;
  return std::unique_ptr<FileInterface>(createFileInterface(name, extension));
}

// Runs f, which must raise an Exception; returns it.
template <typename F>
Exception raised(F f) {
  // Another type of exception is not caught here and ends the test through the framework.
  try {
    f();
  } catch (const Exception& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, so a placeholder still has to be
  // returned. Its message "none" then fails the caller's comparison as well.
  ADD_FAILURE() << "no Exception raised";
  return Exception("none");
}

// Holds no state: the parameter is the format, and each TEST_P below runs once for each row of
// kFormats.
class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// A track of S x 2 + 1 sectors: three blocks, the last holding one sector.
TEST_P(FormatTest, ToolOutputReadsBackSectorBySectorAndRestoresExactly) {
  clearSettings();
  cleanDialogs();
  const FormatCase format = GetParam();
  TempDir dir;
  const std::string track = dir.file("game.bin");
  // For .ez, with 100 sectors a block, this gives 201 sectors, in blocks of 100, 100 and 1.
  const uint32_t sectors = format.sectorsPerBlock * 2 + 1;
  const auto source = mixedTrack(sectors);
  writeFile(track, source);

  const TrackToolResult result = compressFile(track, format.extension);
  ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
  // The whole folder is compared, so a temporary file left behind by the tool would fail here too.
  EXPECT_EQ(listFolder(dir.path()),
            (std::vector<std::string>{"game.bin", "game.bin" + std::string(format.extension),
                                      "game.bin" + std::string(format.extension) + ".index"}));
  const auto index = readIndex(indexFileOf(track, format.extension));
  // An index holds the start of each block and then the end of the last one, so three blocks need
  // four entries. The final entry must equal the size of the data file, which leaves no room for
  // bytes after the last block.
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0], 0u);
  EXPECT_EQ(index[3], readFile(track + format.extension).size());

  auto reader = openReader(track + format.extension);
  auto* compressed = dynamic_cast<CompressedFileInterface*>(reader.get());
  ASSERT_NE(compressed, nullptr);
  EXPECT_EQ(compressed->getSectorsPerBlock(), format.sectorsPerBlock);
  EXPECT_EQ(compressed->blockCount(), 3u);
  // The length is the time just after the last sector: the short last block counts for its one
  // sector, not for a full block.
  EXPECT_EQ(reader->length, sectorTime(sectors));
  for (uint32_t s = 0; s < sectors; ++s) {
    reader->seek(sectorTime(s));
    ASSERT_EQ(0, std::memcmp(reader->getBuffer(), source.data() + size_t{s} * 2352, 2352)) << "sector " << s;
  }
  // The first time that is not in the track is the length itself, so this checks the boundary
  // exactly.
  EXPECT_EQ(raised([&] { reader->seek(sectorTime(sectors)); }).messages.front(), "Seek past end of disc");
  reader.reset();

  // Restored to exactly the sectors it was made from, not to a whole number of blocks.
  std::remove(track.c_str());
  // The raw track has been deleted by now, so the restored bytes can come from nothing but the
  // compressed file and its index.
  auto restoreFrom =
      std::make_unique<CompressedTrackSource>(track + format.extension, *findCompressedFormat(format.extension));
  ASSERT_EQ(decompressTrack(track, std::move(restoreFrom)).status, TrackToolStatus::done);
  EXPECT_EQ(readFile(track), source);
}

TEST_P(FormatTest, CompressingOnSeveralThreadsWritesTheSameBytes) {
  clearSettings();
  cleanDialogs();
  const FormatCase format = GetParam();
  TempDir one, three;
  // Five full blocks and one of three sectors, 503 sectors for .ez. Six blocks give three threads
  // the chance to finish out of order, which must not show in the data or in the offsets of the
  // index.
  const auto source = mixedTrack(format.sectorsPerBlock * 5 + 3);
  writeFile(one.file("t.bin"), source);
  writeFile(three.file("t.bin"), source);
  ASSERT_EQ(compressFile(one.file("t.bin"), format.extension, 1).status, TrackToolStatus::done);
  ASSERT_EQ(compressFile(three.file("t.bin"), format.extension, 3).status, TrackToolStatus::done);
  EXPECT_EQ(readFile(one.file("t.bin") + format.extension), readFile(three.file("t.bin") + format.extension));
  EXPECT_EQ(readFile(indexFileOf(one.file("t.bin"), format.extension)),
            readFile(indexFileOf(three.file("t.bin"), format.extension)));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           // The name skips the dot, so ".ez" becomes "ez": GoogleTest accepts
                           // just letters, digits and underscores in the name of a parameterized
                           // test.
                           return std::string(param.param.extension + 1);
                         });

// .ez (100 sectors a block) serves the window tests: n blocks of pattern sectors.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  // Writes a raw track whose sectors carry their own number, which patternIndex reads back, and
  // returns the path of the compressed copy. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  std::string makeTrack(uint32_t sectors, const std::string& name = "game.bin") {
    writeFile(dir.file(name), patternImage(sectors));
    EXPECT_EQ(compressFile(dir.file(name), ".ez").status, TrackToolStatus::done);
    return dir.file(name + ".ez");
  }
  // The index of the track makeTrack made.
  std::string index() const { return dir.file("game.bin.ez.index"); }
  TempDir dir;
};

TEST_F(ReaderTest, OneBlockTrackIsInTheWindowRightAfterOpening) {
  auto reader = openReader(makeTrack(100));
  EXPECT_EQ(reader->length, sectorTime(100));
  // Opening loads the last block, which here is also block 0. The count of file reads taken now
  // must therefore not move when sector 0 is sought.
  const uint64_t reads = reader->fileReads();
  reader->seek(sectorTime(0));
  EXPECT_EQ(reader->fileReads(), reads);
  EXPECT_EQ(patternIndex(reader->getBuffer()), 0u);
}

TEST_F(ReaderTest, WindowHoldsOneBlockAndLoadsEachBlockOnce) {
  // 350 sectors make blocks 0 to 3, the last with 50 sectors from 300 on.
  auto reader = openReader(makeTrack(350));
  EXPECT_EQ(reader->getWindowStart(), sectorTime(300));  // the last block, loaded by openFile
  auto* worker = dynamic_cast<CompressedFileInterface&>(*reader).decodeAhead();
  ASSERT_NE(worker, nullptr);
  // The window begins at its block and never reaches past it.
  reader->seek(sectorTime(150));
  EXPECT_EQ(reader->getWindowStart(), sectorTime(100));
  // The end of the window is given as a range, since block 1 may still be decoding: it must cover
  // sector 150, so it is at least 151, and may grow up to the end of the block at 200.
  EXPECT_LE(reader->getWindowEnd(), sectorTime(200));
  EXPECT_GE(reader->getWindowEnd(), sectorTime(151));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 150u);
  // Reading on to the end decodes each of the blocks 1 to 3 once, and only once the last
  // has completed does the count settle.
  for (uint32_t s = 151; s < 350; ++s) {
    reader->seek(sectorTime(s));
    ASSERT_EQ(patternIndex(reader->getBuffer()), s);
  }
  // The worker runs on its own thread, so the count is polled, for about five seconds at most.
  // Block 3 was decoded by opening and blocks 1 and 2 by reading on; block 0 was never asked for,
  // which makes three.
  for (int i = 0; i < 500 && worker->blocksDecoded() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(worker->blocksDecoded(), 3u);
  // Stepping back into block 2 must be served from the kept block, so the count stays at three.
  reader->seek(sectorTime(299));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 299u);
  EXPECT_EQ(worker->blocksDecoded(), 3u);  // kept
}

TEST_F(ReaderTest, TimeBeforeTheTrackIsPastTheEndOfTheCompressedTrack) {
  auto reader = openReader(makeTrack(10));
  // Sector 0 lies at frame 150, so frame 149 is the last one before the track. Its error differs
  // from the "Seek past end of disc" that a time after the last sector gives.
  const Exception e = raised([&] { reader->seek(CDTime::fromFrames(149)); });
  EXPECT_EQ(e.messages.front(), "Seek past end of compressed track");
  EXPECT_EQ(e.line, 224u);
}

TEST_F(ReaderTest, DataFileCutShortOrFailingAfterOpeningIsAnErrorNotZeros) {
  enum class Break { truncate, failReads };
  // Both ways of breaking the file strike ten bytes into block 2, after the reader has opened it.
  // Blocks 0 and 1 lie wholly before that point and block 3 is already in memory, so block 2 alone
  // is lost.
  for (const Break how : {Break::truncate, Break::failReads}) {
    const std::string data = makeTrack(400);  // four blocks of 100; opening decodes and keeps the last
    // Taken before the file is cut, because the error quotes the size at opening next to the
    // present one.
    const uint64_t size = readFile(data).size();
    auto reader = openReader(data);
    const uint32_t block2 = dynamic_cast<CompressedFileInterface&>(*reader).blockOffset(2);
    std::string reason;
    // Declared outside the branch so that the read fault lasts through the seeks below and ends
    // with this round of the loop.
    std::unique_ptr<ReadFaultScope> fault;
    if (how == Break::truncate) {
      ASSERT_EQ(::truncate(data.c_str(), block2 + 10), 0);
      reason = "the file holds " + std::to_string(block2 + 10) + " bytes now, " + std::to_string(size) +
               " when it was opened";
    } else {
      fault = std::make_unique<ReadFaultScope>(data, block2 + 10, EIO);
      reason = "Input/output error";
    }
    reader->seek(sectorTime(150));  // block 1 lies before the fault
    EXPECT_EQ(patternIndex(reader->getBuffer()), 150u);
    // Three seeks into the same block, one of them to its first sector: a failed read must not
    // leave the block marked as decoded, or a later seek would serve zeros or old bytes.
    for (uint32_t s : {250u, 200u, 250u}) {
      const Exception e = raised([&] { reader->seek(sectorTime(s)); });
      EXPECT_EQ(e.getText(), "Cannot read file: " + data + "\nblock 2 cannot be read: " + reason +
                                 "\nOn line: 230\nIn file: FileInterface\n");
    }
    reader->seek(sectorTime(399));  // block 3, decoded and kept at open
    EXPECT_EQ(patternIndex(reader->getBuffer()), 399u);
    // Block 0 is intact in the file, so the reader must still work after the failures.
    reader->seek(sectorTime(99));
    EXPECT_EQ(patternIndex(reader->getBuffer()), 99u);
    reader.reset();
    std::remove(data.c_str());
  }
}

TEST_F(ReaderTest, TrackIndexOfOlderToolsStillReads) {
  // Before the index was named after its format, it was NAME.track, one for every format.
  writeFile(dir.file("game.bin"), patternImage(120));
  for (const FormatCase& format : kFormats) {
    ASSERT_EQ(compressFileWithTrackIndex(dir.file("game.bin"), format.extension).status, TrackToolStatus::done);
    // If an index named after the format were there, it would be taken first and the old name
    // would go untested. The formats share the one game.bin.track, which each round writes again.
    EXPECT_FALSE(fileExists(indexFileOf(dir.file("game.bin"), format.extension)));
    auto reader = openReader(dir.file("game.bin") + format.extension);
    EXPECT_EQ(dynamic_cast<CompressedFileInterface&>(*reader).getIndexFileName(), dir.file("game.bin.track"));
    for (uint32_t s : {0u, 77u, 119u}) {
      reader->seek(sectorTime(s));
      EXPECT_EQ(patternIndex(reader->getBuffer()), s) << format.extension;
    }
  }
}

TEST_F(ReaderTest, IndexFileBeforeTrackFile) {
  const std::string data = makeTrack(150);
  // A ".track" that would fail, and a ".index" that works: the ".index" wins.
  writeIndex(dir.file("game.bin.track"), {0, 5});
  auto reader = openReader(data);
  auto* compressed = dynamic_cast<CompressedFileInterface*>(reader.get());
  EXPECT_EQ(compressed->getIndexFileName(), data + ".index");
  // Sector 120 is in the second block, while the ".track" written above describes a single block
  // of five bytes, so it could not have served this seek.
  reader->seek(sectorTime(120));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 120u);
}

TEST_F(ReaderTest, TrailingPartialIndexEntryIsIgnored) {
  const std::string data = makeTrack(150);
  auto bytes = readFile(index());
  // Entries are four bytes long. 150 sectors make two blocks and three entries, 12 bytes; with
  // these two the file has 14, which still holds three whole entries.
  bytes.push_back(0xEE);
  bytes.push_back(0xEE);
  writeFile(index(), bytes);
  auto reader = openReader(data);
  EXPECT_EQ(dynamic_cast<CompressedFileInterface*>(reader.get())->blockCount(), 2u);
  EXPECT_EQ(reader->length, sectorTime(150));
}

TEST_F(ReaderTest, MissingIndexNamesTheTrackFile) {
  // Each class reports the ".track" name from its own line.
  const struct {
    const char* extension;
    uint32_t line;
  } cases[] = {{".ebz", 448}, {".elzma", 621}, {".secm", 915}, {".elzo", 1056}, {".ez", 275}};
  for (const auto& c : cases) {
    const std::string data = dir.file(std::string("lone.bin") + c.extension);
    writeFile(data, std::string("not empty"));
    cleanDialogs();
    const Exception e = raised([&] { openReader(data); });
    EXPECT_EQ(e.messages.front(), "Cannot open file: " + dir.file("lone.bin.track")) << c.extension;
    // The line tells the readers apart: the message is the same for each format, so this shows
    // which class raised it.
    EXPECT_EQ(e.line, c.line) << c.extension;
    EXPECT_TRUE(headlessDialogs()->log.empty());  // nothing shown where raised
    // callGuarded returns the 0 passed to it when the call raises; the 1 would mean that the
    // reader had opened.
    EXPECT_EQ(callGuarded(ErrorDisplay::messageBox, 0, [&] {
                openReader(data);
                return 1;
              }),
              0);
    EXPECT_EQ(headlessDialogs()->log.size(), 1u);  // shown once, by the guard it leaves through
  }
}

TEST_F(ReaderTest, DamagedIndexesAreRejectedAtOpen) {
  const std::string data = makeTrack(250);
  const auto good = readIndex(index());  // 0, a, b, end
  ASSERT_EQ(good.size(), 4u);
  const uint32_t end = good[3];
  // A data file long enough for a block one byte larger than the .ez block buffer.
  auto padded = readFile(data);
  // With 300000 bytes of data, the oversized block of 101 x 2352 + 1 = 237553 bytes still lies
  // inside the file, so its size alone can be the cause of its rejection. The entry 300001 is past
  // the end by one byte.
  padded.resize(300000, 0);
  writeFile(data, padded);
  const struct {
    const char* what;
    std::vector<uint32_t> entries;
    const char* message;
  } cases[] = {
      {"decreasing", {0, good[2], good[1], end}, "Damaged index file: "},
      {"past the data", {0, good[1], good[2], 300001}, "Damaged index file: "},
      {"block larger than the block buffer", {0, 101 * 2352 + 1}, "Damaged index file: "},
      {"one entry", {0}, "Seek past end of compressed track"},
      {"empty", {}, "Seek past end of compressed track"},
  };
  for (const auto& c : cases) {
    writeIndex(index(), c.entries);
    // With one entry or none there is no pair of offsets and so no block. Opening loads the last
    // block, which is why those cases fail with the seek error and not as a damaged index.
    const Exception e = raised([&] { openReader(data); });
    // rfind from position 0 tests that the message begins with the text.
    EXPECT_EQ(e.messages.front().rfind(c.message, 0), 0u) << c.what << ": " << e.messages.front();
  }
}

TEST_F(ReaderTest, DamagedBlockFailsEachTimeAndNeverServesStaleBytes) {
  const std::string data = makeTrack(300);
  const auto offsets = readIndex(index());
  auto bytes = readFile(data);
  // Every seventh stored byte of block 1 is changed and the index is left alone, so the file
  // passes the checks at opening, which needs just block 2, and fails when block 1 is decoded.
  for (uint32_t at = offsets[1]; at < offsets[2]; at += 7) bytes[at] ^= 0x5A;  // block 1
  writeFile(data, bytes);

  auto reader = openReader(data);
  reader->seek(sectorTime(10));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 10u);
  // Block 1 is decoded ahead and fails there; each call that needs it raises.
  for (uint32_t s : {150u, 101u, 199u, 150u}) {
    // Emptied before each seek, so that the check of the log below speaks for this seek alone.
    cleanDialogs();
    const Exception e = raised([&] { reader->seek(sectorTime(s)); });
    // The codec's text is the reason under the block and its sectors.
    EXPECT_EQ(e.messages.front(), "Damaged block 1 (sectors 00:03:25 to 00:04:49) of " + data) << s;
    ASSERT_EQ(e.messages.size(), 2u);
    EXPECT_EQ(e.messages[1], "ZDecompress error") << s;
    EXPECT_TRUE(headlessDialogs()->log.empty()) << "raised plainly, shown where it leaves the system";
  }
  // The window no longer claims block 1 and block 0 is served right.
  reader->seek(sectorTime(11));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 11u);
}

TEST(BuildIndexTest, OffsetsThenTheEndOfTheLastBlock) {
  clearSettings();
  ZTableFileInterface writer;
  const auto bytes = writer.buildIndex({0, 1000}, {1000, 500});
  // Little-endian entries of four bytes: 0, then 1000 as E8 03, then the end, 1000 + 500 = 1500,
  // as DC 05.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0xDC, 0x05, 0, 0}));
}

TEST(CreateFileInterfaceTest, CompressedNamesChooseTheirReaderIgnoringCase) {
  clearSettings();
  cleanDialogs();
  TempDir dir;
  writeFile(dir.file("GAME.BIN"), patternImage(3));
  const struct {
    const char* extension;
    // A reference, because a type_info cannot be copied.
    const std::type_info& type;
  } cases[] = {{".EBZ", typeid(BZIndexFileInterface)},
               {".ELZMA", typeid(LZMAIndexFileInterface)},
               {".SECM", typeid(ECMIndexFileInterface)},
               {".ELZO", typeid(LZOIndexFileInterface)},
               {".EZ", typeid(ZTableFileInterface)}};
  for (const auto& c : cases) {
    ASSERT_EQ(compressFile(dir.file("GAME.BIN"), c.extension).status, TrackToolStatus::done);
    std::string extension;
    std::unique_ptr<FileInterface> reader(createFileInterface(dir.file("GAME.BIN") + c.extension, extension));
    // Applied to the object and not to the pointer, typeid gives the class that was really
    // created.
    EXPECT_EQ(typeid(*reader), c.type);
    // The reported extension keeps the case of the name and includes the raw track's own part, as
    // in ".BIN.EBZ".
    EXPECT_EQ(extension, std::string(".BIN") + c.extension);
  }
  // No "." before the format extension: the extension alone, so the base name is "track".
  writeFile(dir.file("track"), patternImage(3));
  ASSERT_EQ(compressFile(dir.file("track"), ".ebz").status, TrackToolStatus::done);
  std::string extension;
  std::unique_ptr<FileInterface> reader(createFileInterface(dir.file("track.ebz"), extension));
  EXPECT_EQ(extension, ".ebz");
}

}  // namespace
}  // namespace kestrum::test
