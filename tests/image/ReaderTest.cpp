// The sector cache's storage, and the image kind and base name each name of an image gives.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "base/NameEndsWith.h"
#include "image/LruCache.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// At 75 frames a second the 150 put the file's first sector at 00:02:00, so frame(50) is 00:02:50.
CDTime frame(uint32_t n) { return CDTime::fromFrames(150 + n); }  // the n-th sector of the file

}  // namespace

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
      // One byte value fills the record, so n must stay below 256 for holds to match it; the
      // highest used is 25.
      sector.fill(static_cast<uint8_t>(n));
      cache.insert(frame(n), sector.data());
    };
    auto holds = [&](uint32_t n) { return cache.lookup(frame(n), out.data()) && out.front() == n && out.back() == n; };
    for (uint32_t n = 0; n < 10; ++n) store(n);
    // Capacity 6 keeps 4 to 9, capacity 1 only 9. The lookups run from the oldest up, so the order
    // of age stays as it was.
    for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(holds(n), n + c.capacity >= 10) << n;
    // Going from 6 to 3 leaves 7, 8 and 9, which the six stores from 20 to 25 then push out. A
    // capacity of 1 stays, as half of it would be 0.
    cache.setCapacity(c.capacity > 1 ? c.capacity / 2 : 1);  // the oldest give their storage back
    cache.setCapacity(c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) store(n);
    EXPECT_EQ(cache.size(), c.capacity);
    for (uint32_t n = 20; n < 20 + c.capacity; ++n) EXPECT_TRUE(holds(n)) << n;
    store(20);  // stored again under the same time: replaced in place
    EXPECT_TRUE(holds(20));
  }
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
    const OpenedImage opened = openImage(dir.file(c.name));
    EXPECT_EQ(opened.reader->getFileName(), dir.file(c.opens)) << c.name;
    EXPECT_EQ(opened.extension, c.extension) << c.name;
    // A .iso of raw sectors is a raw image, opened without a word.
    EXPECT_EQ(shown.log.size(), 0u) << c.name;
  }
  EXPECT_TRUE(nameEndsWith("GAME.BIN.EBZ", ".ebz"));
  EXPECT_FALSE(nameEndsWith("ebz", ".ebz"));
}

// The second track starts at sector 20, inside the image's 40. Two tracks in the sheet make three
// entries in tracks.
TEST(ReaderChoice, NameWithoutDotStillFindsItsSheet) {
  TempDir dir;
  writeFile(dir.file("game"), patternImage(40));
  writeFile(dir.file("game.cue"), "FILE \"game\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
  EXPECT_EQ(openImage(dir.file("game")).tracks.size(), 3u);
}
