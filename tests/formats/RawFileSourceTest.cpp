// A raw file as a sector source: its bytes in any run of reads, a partial last sector padded
// with zeros, and a file that fails or shrinks after it was opened giving the error with the
// system's reason on every read that needs the sectors lost, and the right bytes elsewhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/RawFileSource.h"
#include "support/Fixtures.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Sector numbers count from the start of the file, while the error text gives disc times, so the
// lead-in goes on first: sector 119 becomes frame 269, which is 00:03:44 at 75 frames a second.
std::string msf(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector).msfText(); }

}  // namespace

TEST(RawFileSource, ServesTheFileInAnyRunOfReadsAPartialLastSectorPaddedWithZeros) {
  TempDir dir;
  const struct Case {
    const char* what;
    size_t bytes;
    uint32_t sectors;
  } cases[] = {
      {"whole sectors", 120 * kSectorSize, 120},
      {"a partial last sector", 120 * kSectorSize + 100, 121},
      {"one byte", 1, 1},
      {"empty", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a prefix of one 121-sector pattern. The second keeps 100 bytes of sector 120,
    // so the source must report 121 sectors and pad the last one.
    std::vector<uint8_t> bytes = patternImage(121);
    bytes.resize(c.bytes);
    const std::string name = dir.file(std::string(c.what) + ".bin");
    writeFile(name, bytes);
    RawFileSource source(name);
    EXPECT_EQ(source.sectorCount(), c.sectors);
    // This counts the bytes of the file without the padding: the one-byte file gives one sector
    // but still 1 here.
    EXPECT_EQ(source.restoredBytes(), c.bytes);
    EXPECT_EQ(source.fileName(), name);
    EXPECT_EQ(source.runLength(), 1u);
    // Run lengths repeat in turn and are clipped at the end. With 7, 50, 3 the reads start at 0,
    // 7, 57, 60 and so on, while 500 takes the whole file in one call. The empty file causes no
    // read at all and gives -1.
    for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{1}, {7, 50, 3}, {500}}) {
      EXPECT_EQ(firstWrongSector(source, bytes, runs), -1);
    }
  }
}

TEST(RawFileSource, TwoThreadsReadingAtOnceEachGetTheirOwnSectors) {
  TempDir dir;
  const std::vector<uint8_t> bytes = patternImage(400);
  writeFile(dir.file("a.bin"), bytes);
  RawFileSource source(dir.file("a.bin"));
  // Each thread writes only its own element, and the other thread's is looked at after join, so no
  // lock is needed. Starting from 0 rather than -1 means that a result never stored fails the
  // test.
  int64_t wrong[2] = {0, 0};
  std::thread other([&] { wrong[1] = firstWrongSector(source, bytes, {3, 1, 17}); });
  wrong[0] = firstWrongSector(source, bytes, {5, 2});
  other.join();
  EXPECT_EQ(wrong[0], -1);
  EXPECT_EQ(wrong[1], -1);
}

// 120 sectors; everything from 100 bytes into sector 70 on is lost once the file is open,
// failing to read (the rest reads), or cut off (a file that changed since it was opened: none
// of it reads).
TEST(RawFileSource, LostSectorsFailOnEveryReadWithTheReasonAndTheRestReadsWhereTheFileIsUnchanged) {
  enum class Break { truncate, failReads };
  for (Break how : {Break::truncate, Break::failReads}) {
    SCOPED_TRACE(how == Break::truncate ? "cut short" : "failing");
    TempDir dir;
    const std::string name = dir.file("track.bin");
    const std::vector<uint8_t> bytes = patternImage(120);
    writeFile(name, bytes);
    // The source must be opened before the damage is done, because the size it compares against is
    // the one at opening.
    RawFileSource source(name);
    // Sector 70 keeps its first 100 bytes, yet it must count as lost: padding with zeros is only
    // for a file that ended there when it was opened.
    const uint64_t lostFrom = 70 * kSectorSize + 100;
    std::string reason;
    // Declared outside the branch so that the fault stays in force for all the reads below, up to
    // the end of this pass.
    std::unique_ptr<ReadFaultScope> fault;
    if (how == Break::truncate) {
      ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(lostFrom)), 0);
      reason = "the file holds " + std::to_string(lostFrom) + " bytes now, " + std::to_string(bytes.size()) +
               " when it was opened";
    } else {
      fault = std::make_unique<ReadFaultScope>(name, lostFrom, EIO);
      reason = "Input/output error";
    }
    // The runs lie wholly in the lost part, or start in good sectors and cross into it, as 60 to
    // 79 does. Sector 70 comes again last, to show that the error is the same after other
    // failures.
    const struct Read {
      uint32_t first, count;
    } failing[] = {{70, 1}, {119, 1}, {60, 20}, {70, 50}, {0, 120}, {70, 1}};
    for (const Read& r : failing) {
      // The message names the whole run asked for, both ends included, and not just the lost
      // sectors: 60+20 gives 00:02:60 to 00:03:04.
      EXPECT_EQ(readError(source, r.first, r.count), "Cannot read file: " + name + "\nsectors " + msf(r.first) + " to " +
                                                         msf(r.first + r.count - 1) + ": " + reason +
                                                         "\nFileInterface:470")
          << r.first << "+" << r.count;
    }
    if (how == Break::failReads) {
      // Sector 69 ends 100 bytes before the first failing byte, so this run touches nothing lost.
      EXPECT_EQ(readSectors(source, 0, 70), sectorsOf(bytes, 0, 70));
      EXPECT_EQ(readSectors(source, 69, 1), sectorsOf(bytes, 69, 1));
    } else {
      EXPECT_EQ(readError(source, 0, 70),
                "Cannot read file: " + name + "\nsectors " + msf(0) + " to " + msf(69) + ": " + reason + "\nFileInterface:470");
    }
  }
}

TEST(RawFileSource, AFileThatIsNotThereOrNotAFileIsRefusedWithTheSystemsReason) {
  TempDir dir;
  const struct Case {
    std::string name;
    std::string reason;
  } cases[] = {
      {dir.file("missing.bin"), "No such file or directory"},
      {dir.path(), ""},
  };
  for (const Case& c : cases) {
    try {
      RawFileSource source(c.name);
      ADD_FAILURE() << c.name << " opened";
    } catch (const Exception& e) {
      ASSERT_GE(e.messages.size(), 2u);
      EXPECT_EQ(e.messages[0], "Cannot open file: " + c.name);
      // An empty reason leaves the system's text unchecked, so for the directory only the presence
      // of a second line is required.
      if (!c.reason.empty()) {
        EXPECT_NE(e.messages[1].find(c.reason), std::string::npos) << e.messages[1];
      }
      EXPECT_EQ(e.file + ":" + std::to_string(e.line), "FileInterface:205");
    }
  }
}
