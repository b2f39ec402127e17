#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "base/Exception.h"
#include "image/LruCache.h"
#include "image/UncompressedFileInterface.h"
#include "tool/createFileInterface.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

CDTime frame(uint32_t n) { return CDTime::fromFrames(150 + n); }  // the n-th sector of the file

std::unique_ptr<FileInterface> plainReader(const std::string& path) {
  auto reader = std::make_unique<UncompressedFileInterface>();
  reader->openFile(path);
  return reader;
}

std::string seekError(FileInterface& reader, const CDTime& t) {
  try {
    reader.seek(t);
  } catch (const Exception& e) {
    return e.messages.front() + "@" + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

}  // namespace

TEST(PlainReader, WindowOfFiftySectorsFromTheOneAskedFor) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(200));
  auto reader = plainReader(dir.file("game.bin"));
  EXPECT_EQ(reader->length, frame(200));

  reader->seek(frame(0));  // the first seek always reads
  EXPECT_EQ(reader->fileReads(), 1u);
  for (uint32_t n = 1; n < 50; ++n) {
    reader->seek(frame(n));
    ASSERT_EQ(patternIndex(reader->getBuffer()), n);
  }
  EXPECT_EQ(reader->fileReads(), 1u);  // t+1 .. t+49 came from the window

  reader->seek(frame(50));
  EXPECT_EQ(reader->fileReads(), 2u);
  EXPECT_EQ(reader->getWindowStart(), frame(50));
  reader->seek(frame(49));  // one before the window: a new window from there
  EXPECT_EQ(reader->fileReads(), 3u);
  EXPECT_EQ(reader->getWindowStart(), frame(49));
  EXPECT_EQ(patternIndex(reader->getBuffer() ), 49u);
}

TEST(PlainReader, EndsAndEdges) {
  TempDir dir;
  auto image = patternImage(3);
  image.resize(image.size() + 100, 0xAB);  // a partial fourth sector
  writeFile(dir.file("odd.bin"), image);
  auto reader = plainReader(dir.file("odd.bin"));
  reader->seek(frame(2));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 2u);
  reader->seek(frame(3));  // the partial sector can be read; its missing bytes are zeros
  EXPECT_EQ(reader->getBuffer()[99], 0xAB);
  EXPECT_EQ(reader->getBuffer()[100], 0);
  EXPECT_EQ(reader->getBuffer()[2351], 0);
  EXPECT_EQ(seekError(*reader, frame(4)), "Seek past end of disc@FileInterface:468");
  EXPECT_EQ(reader->position, frame(4));

  // Before 00:02:00 nothing is stored: zeros, never a negative file offset.
  reader->seek(CDTime(0, 1, 74));
  EXPECT_EQ(reader->getBuffer()[0], 0);
  EXPECT_EQ(reader->getBuffer()[2351], 0);
  reader->seek(frame(0));  // inside the window that began at 00:01:74
  EXPECT_EQ(patternIndex(reader->getBuffer()), 0u);

  writeFile(dir.file("empty.bin"), std::vector<uint8_t>());
  auto empty = plainReader(dir.file("empty.bin"));
  EXPECT_EQ(empty->length, CDTime(0, 2, 0));
  EXPECT_EQ(seekError(*empty, frame(0)), "Seek past end of disc@FileInterface:468");

  try {
    plainReader(dir.file("missing.bin"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.getText(), "Cannot open file: " + dir.file("missing.bin") +
                               "\nNo such file or directory\nOn line: 205\nIn file: FileInterface\n");
  }
}

TEST(PlainReader, AlternativeCachingKeepsRecentSectors) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(500));
  Settings::values["cachemode"] = "new";
  Settings::values["cachesize"] = "2";
  auto reader = plainReader(dir.file("game.bin"));
  Settings::values.clear();
  ASSERT_EQ(reader->cacheMode, 1);
  const CDTime p = frame(10), q = frame(300), r = frame(100);
  for (const auto& t : {p, q, p, r}) reader->seek(t);
  EXPECT_TRUE(reader->sectorCache().contains(p));
  EXPECT_TRUE(reader->sectorCache().contains(r));
  EXPECT_FALSE(reader->sectorCache().contains(q));

  const auto windowBefore = reader->getWindowStart();
  const auto readsBefore = reader->fileReads();
  reader->seek(p);  // served from the cache: the window stays
  EXPECT_EQ(reader->getWindowStart(), windowBefore);
  EXPECT_EQ(reader->fileReads(), readsBefore);
  EXPECT_EQ(patternIndex(reader->getBuffer()), 10u);
}

TEST(SectorCacheStorage, RecordsStayTheirOwnWhetherInTheSetAsidePartOrBeyondIt) {
  // Storage set aside for fewer records than the capacity, more, or none; then the capacity
  // shrinks and grows again: every record still held reads back as it was stored.
  struct Case {
    uint32_t capacity, prepared;
  };
  for (const Case c : {Case{6, 3}, Case{6, 100}, Case{6, 0}, Case{1, 1}}) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", prepared " + std::to_string(c.prepared));
    SectorCache cache(c.capacity);
    if (c.prepared) cache.prepare(c.prepared);
    std::array<uint8_t, kSectorSize> sector{}, out{};
    auto store = [&](uint32_t n) {
      sector.fill(static_cast<uint8_t>(n));
      cache.insert(frame(n), sector.data());
    };
    auto holds = [&](uint32_t n) { return cache.lookup(frame(n), out.data()) && out.front() == n && out.back() == n; };
    for (uint32_t n = 0; n < 10; ++n) store(n);
    for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(holds(n), n + c.capacity >= 10) << n;
    cache.setCapacity(c.capacity > 1 ? c.capacity / 2 : 1);  // the oldest give their storage back
    cache.setCapacity(c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) store(n);
    EXPECT_EQ(cache.size(), c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) EXPECT_TRUE(holds(n)) << n;
    store(20);  // stored again under the same time: replaced in place
    EXPECT_TRUE(holds(20));
  }
}

TEST(PlainReader, SettingsReadAtConstruction) {
  struct Case {
    const char* cachesize;
    const char* cachemode;
    uint32_t capacity;
    int mode;
  } cases[] = {
      {"", "", 1, 0},       {"0", "old", 1, 0},     {"abc", "New", 1, 0},
      {" 445x", "new", 445, 1}, {"100000", "NEW", 100000, 0},
  };
  for (const auto& c : cases) {
    Settings::values["cachesize"] = c.cachesize;
    Settings::values["cachemode"] = c.cachemode;
    UncompressedFileInterface reader;
    EXPECT_EQ(reader.sectorCache().capacity(), c.capacity) << c.cachesize;
    EXPECT_EQ(reader.cacheMode, c.mode) << c.cachemode;
  }
  Settings::values.clear();
}

TEST(ReaderChoice, ExtensionsDecideReaderFileAndBaseName) {
  TempDir dir;
  for (const char* name : {"game.bin", "GAME.IMG", "disc.img", "plain", "cd.iso", "x.y.bwi"}) {
    writeFile(dir.file(name), patternImage(2));
  }
  writeFile(dir.file("sheet.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  writeFile(dir.file("disc.CCD"), "[TRACK 1]\nINDEX 1=0\n");
  struct Case {
    const char* name;
    const char* opens;
    const char* extension;
  } cases[] = {
      {"game.bin", "game.bin", ".bin"},    {"GAME.IMG", "GAME.IMG", ".IMG"},
      {"sheet.cue", "game.bin", ".cue"},   {"disc.CCD", "disc.img", ".CCD"},
      {"plain", "plain", ""},              {"cd.iso", "cd.iso", ".iso"},
      {"x.y.bwi", "x.y.bwi", ".bwi"},
  };
  for (const auto& c : cases) {
    auto& shown = cleanDialogs();
    std::string extension;
    std::unique_ptr<FileInterface> reader(createFileInterface(dir.file(c.name), extension));
    EXPECT_EQ(reader->getFileName(), dir.file(c.opens)) << c.name;
    EXPECT_EQ(extension, c.extension) << c.name;
    const bool iso = std::string(c.name) == "cd.iso";
    EXPECT_EQ(shown.log.size(), iso ? 1u : 0u) << c.name;
  }
  EXPECT_TRUE(endsWithNoCase("GAME.BIN.EBZ", ".ebz"));
  EXPECT_FALSE(endsWithNoCase("ebz", ".ebz"));
}

TEST(ReaderChoice, NameWithoutDotStillFindsItsSheet) {
  TempDir dir;
  writeFile(dir.file("game"), patternImage(40));
  writeFile(dir.file("game.cue"), "FILE \"game\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
  EXPECT_EQ(openImage(dir.file("game")).tracks.size(), 3u);
}
