// Reads of a plain image that come up short or fail inside the image: the error with its
// reason on every read that needs the sectors concerned, the right bytes everywhere else, and
// never the bytes of an earlier window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "image/FormatFileInterface.h"
#include "image/MultiFileInterface.h"
#include "image/UncompressedFileInterface.h"
#include "tool/createFileInterface.h"
#include "../container/ContainerFixtures.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

CDTime frame(uint32_t n) { return CDTime::fromFrames(kLeadInFrames + n); }  // the n-th sector of the image

// The error a seek raises, as its lines and site; "no error" when it raises none.
std::string seekError(FileInterface& reader, uint32_t sector) {
  try {
    reader.seek(frame(sector));
  } catch (const Exception& e) {
    std::string text;
    for (const auto& line : e.messages) text += line + "\n";
    return text + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

bool allZero(const uint8_t* sector) {
  for (size_t i = 0; i < kSectorSize; ++i) {
    if (sector[i] != 0) return false;
  }
  return true;
}

enum class Break { truncate, failReads };

}  // namespace

// 120 sectors, in one file or in two (40 + 80); the last file loses everything from disc
// sector 70 on, cut off by truncate or failing to read from there, once the image is open.
TEST(ShortReads, PlainImageGivesTheErrorOnEveryReadOfTheLostSectorsAndRightBytesElsewhere) {
  const struct Case {
    const char* what;
    std::vector<uint32_t> files;  // sectors per file
    Break how;
    const char* cacheMode;
  } cases[] = {
      {"one file cut short", {120}, Break::truncate, "old"},
      {"one file failing", {120}, Break::failReads, "old"},
      {"two files, the second cut short", {40, 80}, Break::truncate, "old"},
      {"two files, the second failing", {40, 80}, Break::failReads, "old"},
      {"one file cut short, sector cache", {120}, Break::truncate, "new"},
      {"two files, the second failing, sector cache", {40, 80}, Break::failReads, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearSettings();
    Settings::values["cachemode"] = c.cacheMode;
    TempDir dir;
    std::vector<std::string> names;
    uint32_t first = 0;
    for (uint32_t sectors : c.files) {
      names.push_back(dir.file("track" + std::to_string(names.size() + 1) + ".bin"));
      writeFile(names.back(), patternImage(sectors, first));
      first += sectors;
    }
    const std::string& last = names.back();
    const uint64_t lastStart = uint64_t{first - c.files.back()} * kSectorSize;  // in the disc
    const uint64_t lostFrom = 70 * kSectorSize - lastStart + 100;               // in the last file
    UncompressedFileInterface reader;
    reader.openFiles(names);
    reader.seek(frame(0));  // a window of sectors 0 to 49, read before the damage

    std::string reason;
    std::unique_ptr<ReadFaultScope> fault;
    if (c.how == Break::truncate) {
      ASSERT_EQ(::truncate(last.c_str(), static_cast<off_t>(lostFrom)), 0);
      reason = "the file holds " + std::to_string(lostFrom) + " bytes now, " +
               std::to_string(uint64_t{c.files.back()} * kSectorSize) + " when it was opened";
    } else {
      fault = std::make_unique<ReadFaultScope>(last, lostFrom, EIO);
      reason = "Input/output error";
    }
    // A window of 50 sectors reaches at most to the image's last sector, 119 (00:03:44).
    for (uint32_t s : {70u, 119u, 70u, 95u}) {
      EXPECT_EQ(seekError(reader, s), "Cannot read file: " + last + "\nsectors " + frame(s).msfText() +
                                          " to 00:03:44: " + reason + "\nFileInterface:470");
      EXPECT_TRUE(allZero(reader.getBuffer())) << "after the failed read of " << s;
    }
    // Windows that end before the lost bytes: from 20 the window ends just before sector 70
    // and serves 69; then 5, 0 and 45 from windows read afresh.
    for (uint32_t s : {20u, 69u, 5u, 0u, 45u}) {
      ASSERT_EQ(seekError(reader, s), "no error") << s;
      EXPECT_EQ(std::vector<uint8_t>(reader.getBuffer(), reader.getBuffer() + kSectorSize), patternSector(s)) << s;
    }
  }
}

TEST(ShortReads, RawFileOfAMixedDiscFailsAloneAndTheCompressedFileStillServes) {
  clearSettings();
  cleanDialogs();
  TempDir dir;
  writeFile(dir.file("a.bin"), patternImage(40));
  writeFile(dir.file("b.bin"), patternImage(30, 40));
  ASSERT_EQ(compressFile(dir.file("b.bin"), ".ez").status, TrackToolStatus::done);
  std::vector<std::unique_ptr<FileInterface>> readers;
  auto raw = std::make_unique<UncompressedFileInterface>();
  raw->openFile(dir.file("a.bin"));
  readers.push_back(std::move(raw));
  readers.push_back(makeCompressedReader(*findCompressedFormat(".ez")));
  readers.back()->openFile(dir.file("b.bin.ez"));
  MultiFileInterface disc;
  disc.openReaders(std::move(readers));

  ReadFaultScope fault(dir.file("a.bin"), 0, EIO);
  // The raw file's own window stops at its end, sector 39 (00:02:39).
  for (uint32_t s : {0u, 39u, 0u}) {
    EXPECT_EQ(seekError(disc, s), "Cannot read file: " + dir.file("a.bin") + "\nsectors " + frame(s).msfText() +
                                      " to 00:02:39: Input/output error\nFileInterface:470");
    EXPECT_TRUE(allZero(disc.getBuffer()));
  }
  disc.seek(frame(55));
  EXPECT_EQ(patternIndex(disc.getBuffer()), 55u);
}
