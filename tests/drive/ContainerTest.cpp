// Compressed tracks through the open disc: every format written by the tool and read back,
// the index names the tool and older tools write, and the reader each name chooses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <memory>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "platform/ErrorDisplay.h"
#include "support/ContainerFixtures.h"
#include "base/Exception.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"
#include "formats/CompressedTrackSource.h"

namespace kestrum::test {
namespace {

// Sector numbers in these tests count from the start of the track, while disc times include the
// lead-in, so sector 0 is at kLeadInFrames and a track of n sectors ends at sectorTime(n).
CDTime sectorTime(uint32_t sector) { return CDTime::fromFrames(kLeadInFrames + sector); }

// Keeps only the reader; a test that also needs the tracks or the extension calls openImage
// itself.
std::unique_ptr<DiscReader> openReader(const std::string& name) { return openImage(name).reader; }

// The compressed track the disc of one file reads.
const CompressedTrackSource& trackOf(DiscReader& reader) {
  // Looks at the first source alone, so this suits discs made of one file. The reference returned
  // points into the reader's own source and must not be used once the reader is gone.
  const auto* track = dynamic_cast<const CompressedTrackSource*>(reader.disc().drive().sources().front().get());
  if (!track) throw std::runtime_error("not a compressed track");
  return *track;
}

// Runs f, which must raise an Exception; returns it.
template <typename F>
Exception raised(F f) {
  // Only an Exception is caught here. Any other type passes through and fails the test as an
  // uncaught exception.
  try {
    f();
  } catch (const Exception& e) {
    return e;
  }
  // FAIL() returns from a void function and cannot be used here, so the failure is recorded and a
  // placeholder goes back to the caller, whose later checks still run.
  ADD_FAILURE() << "no Exception raised";
  return Exception("none");
}

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

// A track of S x 2 + 1 sectors: three blocks, the last holding one sector.
TEST_P(FormatTest, ToolOutputReadsBackSectorBySectorAndRestoresExactly) {
  clearSettings();
  cleanDialogs();
  const FormatCase format = GetParam();
  TempDir dir;
  const std::string track = dir.file("game.bin");
  const uint32_t sectors = format.sectorsPerBlock * 2 + 1;
  const auto source = mixedTrack(sectors);
  writeFile(track, source);

  const TrackToolResult result = compressFile(track, format.extension);
  ASSERT_EQ(result.status, TrackToolStatus::done) << result.error;
  // The whole listing is compared, so a leftover working file or a vanished source track fails as
  // well as a missing output.
  EXPECT_EQ(listFolder(dir.path()),
            (std::vector<std::string>{"game.bin", "game.bin" + std::string(format.extension),
                                      "game.bin" + std::string(format.extension) + ".index"}));
  const auto index = readIndex(indexFileOf(track, format.extension));
  // The index holds the start of each block and then the end of the last one: three blocks give
  // four entries, the first 0 and the last the size of the data file.
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0], 0u);
  EXPECT_EQ(index[3], readFile(track + format.extension).size());

  auto reader = openReader(track + format.extension);
  const CompressedTrackSource& compressed = trackOf(*reader);
  EXPECT_EQ(compressed.runLength(), format.sectorsPerBlock);
  EXPECT_EQ(compressed.blockCount(), 3u);
  // The third block has room for sectorsPerBlock sectors but holds one. The length must come from
  // the sectors really present, which makes sectorTime(sectors) the first time that cannot be
  // sought.
  EXPECT_EQ(reader->length, sectorTime(sectors));
  for (uint32_t s = 0; s < sectors; ++s) {
    reader->seek(sectorTime(s));
    ASSERT_EQ(0, std::memcmp(reader->getBuffer(), source.data() + size_t{s} * 2352, 2352)) << "sector " << s;
  }
  EXPECT_EQ(raised([&] { reader->seek(sectorTime(sectors)); }).messages.front(), "Seek past end of disc");
  // Closes the disc before its files are used again; the reference in compressed is dead from here
  // on.
  reader.reset();

  // Restored to exactly the sectors it was made from, not to a whole number of blocks.
  std::remove(track.c_str());
  // With the raw track removed first, the bytes compared below can only come from the
  // decompression. The source is handed over to decompressTrack, which owns it from then on.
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
  // Six blocks, the last with three sectors: more blocks than the three threads, so blocks
  // finished out of turn must still be written in order, with matching offsets in the index.
  const auto source = mixedTrack(format.sectorsPerBlock * 5 + 3);
  writeFile(one.file("t.bin"), source);
  writeFile(three.file("t.bin"), source);
  ASSERT_EQ(compressFile(one.file("t.bin"), format.extension, 1).status, TrackToolStatus::done);
  ASSERT_EQ(compressFile(three.file("t.bin"), format.extension, 3).status, TrackToolStatus::done);
  EXPECT_EQ(readFile(one.file("t.bin") + format.extension), readFile(three.file("t.bin") + format.extension));
  EXPECT_EQ(readFile(indexFileOf(one.file("t.bin"), format.extension)),
            readFile(indexFileOf(three.file("t.bin"), format.extension)));
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FormatTest, ::testing::ValuesIn(formatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& param) {
                           // Skips the leading dot, since a gtest parameter name may hold only
                           // letters, digits and underscores: ".ez" becomes "ez".
                           return std::string(param.param.extension + 1);
                         });

class IndexNames : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  // An .ez track of pattern sectors; returns the data file.
  std::string makeTrack(uint32_t sectors, const std::string& name = "game.bin") {
    writeFile(dir.file(name), patternImage(sectors));
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(compressFile(dir.file(name), ".ez").status, TrackToolStatus::done);
    return dir.file(name + ".ez");
  }
  // Matches makeTrack's default name only.
  std::string index() const { return dir.file("game.bin.ez.index"); }
  TempDir dir;
};

TEST_F(IndexNames, TrackIndexOfOlderToolsStillReads) {
  // Before the index was named after its format, it was NAME.track, one for every format.
  writeFile(dir.file("game.bin"), patternImage(120));
  // All formats share game.bin.track, so each pass must open and read its track before the next
  // pass replaces that index.
  for (const FormatCase& format : formatCases()) {
    ASSERT_EQ(compressFileWithTrackIndex(dir.file("game.bin"), format.extension).status, TrackToolStatus::done);
    // An index named after the format would be preferred to the .track file, and the older name
    // would then go untested.
    EXPECT_FALSE(fileExists(indexFileOf(dir.file("game.bin"), format.extension)));
    auto reader = openReader(dir.file("game.bin") + format.extension);
    EXPECT_EQ(trackOf(*reader).indexFileName(), dir.file("game.bin.track"));
    for (uint32_t s : {0u, 77u, 119u}) {
      reader->seek(sectorTime(s));
      EXPECT_EQ(patternIndex(reader->getBuffer()), s) << format.extension;
    }
  }
}

TEST_F(IndexNames, IndexFileBeforeTrackFileAndATrailingPartialEntryIgnored) {
  const std::string data = makeTrack(150);
  // A ".track" that would fail, and a ".index" that works: the ".index" wins.
  writeIndex(dir.file("game.bin.track"), {0, 5});
  auto bytes = readFile(index());
  // Two blocks need three entries. The two extra bytes are less than a fourth, and taking them for
  // one would show up as a third block or a wrong length.
  bytes.push_back(0xEE);
  bytes.push_back(0xEE);
  writeFile(index(), bytes);
  auto reader = openReader(data);
  EXPECT_EQ(trackOf(*reader).indexFileName(), data + ".index");
  EXPECT_EQ(trackOf(*reader).blockCount(), 2u);
  EXPECT_EQ(reader->length, sectorTime(150));
  reader->seek(sectorTime(120));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 120u);
}

TEST_F(IndexNames, MissingIndexNamesTheTrackFileFromItsFormatsSite) {
  const struct {
    const char* extension;
    uint32_t line;
  } cases[] = {{".ebz", 448}, {".elzma", 621}, {".secm", 915}, {".elzo", 1056}, {".ez", 275}};
  for (const auto& c : cases) {
    const std::string data = dir.file(std::string("lone.bin") + c.extension);
    writeFile(data, std::string("not empty"));
    // Empties the dialog log for each format, so that the counts below, none and then one, belong
    // to this pass alone.
    cleanDialogs();
    const Exception e = raised([&] { openReader(data); });
    EXPECT_EQ(e.messages.front(), "Cannot open file: " + dir.file("lone.bin.track")) << c.extension;
    // The message is the same for all five formats; only this number tells which of them raised
    // it.
    EXPECT_EQ(e.line, c.line) << c.extension;
    EXPECT_TRUE(headlessDialogs()->log.empty());  // nothing shown where raised
    // The guarded function returns 1 if the open succeeds, so a result of 0 shows that the
    // exception reached the guard and its fallback value was returned.
    EXPECT_EQ(callGuarded(ErrorDisplay::messageBox, 0, [&] {
                openReader(data);
                return 1;
              }),
              0);
    EXPECT_EQ(headlessDialogs()->log.size(), 1u);  // shown once, by the guard it leaves through
  }
}

TEST(CompressedNames, ChooseTheirFormatsRowIgnoringCase) {
  clearSettings();
  cleanDialogs();
  TempDir dir;
  writeFile(dir.file("GAME.BIN"), patternImage(3));
  for (const FormatCase& format : formatCases()) {
    std::string upper = format.extension;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(upper);
    // The upper-case extension goes to the tool too, so compressing has to ignore case just as
    // opening does.
    ASSERT_EQ(compressFile(dir.file("GAME.BIN"), upper).status, TrackToolStatus::done);
    OpenedImage opened = openImage(dir.file("GAME.BIN") + upper);
    // The format reports its extension as the table spells it, while the opened image keeps the
    // spelling of the file name: GAME.BIN.EZ gives ".ez" here and ".BIN.EZ" below.
    EXPECT_EQ(std::string(trackOf(*opened.reader).format().extension()), format.extension);
    EXPECT_EQ(opened.extension, ".BIN" + upper);
  }
  // No "." before the format extension: the extension alone, so the base name is "track".
  writeFile(dir.file("track"), patternImage(3));
  ASSERT_EQ(compressFile(dir.file("track"), ".ebz").status, TrackToolStatus::done);
  EXPECT_EQ(openImage(dir.file("track.ebz")).extension, ".ebz");
}

}  // namespace
}  // namespace kestrum::test
