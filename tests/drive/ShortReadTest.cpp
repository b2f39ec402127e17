// A disc of several files, one of which fails once open: the error on every read that needs its
// sectors, the other files' sectors served (a single raw file's lost sectors:
// tests/formats/RawFileSourceTest.cpp).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "support/ContainerFixtures.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

CDTime frame(uint32_t n) { return CDTime::fromFrames(kLeadInFrames + n); }  // the n-th sector of the image

// The first line of the error a read raises; "no error" when it raises none.
std::string readError(DiscReader& reader, uint32_t sector) {
  try {
    reader.seek(frame(sector));
  } catch (const Exception& e) {
    return e.messages.front();
  }
  return "no error";
}

}  // namespace

// A disc of a raw file and a compressed one: once the raw file fails, its sectors fail on every
// read naming it, and the compressed file's sectors are still served.
TEST(ShortReads, RawFileOfAMixedDiscFailsAloneAndTheCompressedFileStillServes) {
  clearSettings();
  cleanDialogs();
  TempDir dir;
  writeFile(dir.file("a.bin"), patternImage(40));
  writeFile(dir.file("b.bin"), patternImage(30, 40));
  ASSERT_EQ(compressFile(dir.file("b.bin"), ".ez").status, TrackToolStatus::done);
  std::remove(dir.file("b.bin").c_str());
  writeFile(dir.file("disc.cue"), "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                  "FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  OpenedImage opened = openImage(dir.file("disc.cue"));
  ASSERT_EQ(opened.reader->files().size(), 2u);
  ASSERT_EQ(opened.reader->files()[1].name, dir.file("b.bin.ez"));

  ReadFaultScope fault(dir.file("a.bin"), 0, EIO);
  for (uint32_t s : {0u, 39u, 0u}) {
    EXPECT_EQ(readError(*opened.reader, s), "Cannot read file: " + dir.file("a.bin")) << s;
  }
  opened.reader->seek(frame(55));
  EXPECT_EQ(patternIndex(opened.reader->getBuffer()), 55u);
}
