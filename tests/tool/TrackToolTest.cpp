// The compression tool's drivers and button actions, run headless through the dialog seam.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "support/ContainerFixtures.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "formats/openImage.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

std::vector<uint8_t> noise(size_t size) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

bool logHas(const std::string& entry) {
  const auto& log = headlessDialogs()->log;
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// The choosers' pattern is made from the tables of image kinds and compressed formats: today's
// text, offering every compressed format.
TEST(CompressedFormats, ImagePatternOffersEveryFormat) {
  const std::string pattern = imageFilePattern();
  EXPECT_EQ(pattern, "Common image files (*.{cue,ccd,bin,img,bwi,chd,ecm,secm,elzo,ez,ebz,elzma,m3u,pbp})");
  for (const auto& format : kCompressedFormats) {
    const std::string name = format.name();
    EXPECT_TRUE(pattern.find("," + name + ",") != std::string::npos || pattern.find("," + name + "}") != std::string::npos)
        << name;
  }
}

class TrackToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  TempDir dir;
};

TEST_F(TrackToolTest, ButtonsCompressAndDecompressTheChosenFile) {
  const auto source = mixedTrack(120);
  writeFile(dir.file("game.bin"), source);
  HeadlessDialogs& d = cleanDialogs();
  d.fileAnswers.push_back(dir.file("game.bin"));
  compressAction(".ebz");
  EXPECT_TRUE(
      logHas("chooser: Choose a file to compress into .ebz with its .index | " + imageFilePattern() + " | "));
  EXPECT_TRUE(logHas("progress: Compressing... | Performing operation..."));
  EXPECT_TRUE(logHas("message: Done"));
  // One index per format: game.bin.ebz.index, beside which another format's index can sit.
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.ebz", "game.bin.ebz.index"}));

  // The cut ignores case: game.bin.EBZ restores to game.bin, replacing what was there.
  std::rename(dir.file("game.bin.ebz").c_str(), dir.file("game.bin.EBZ").c_str());
  std::rename(dir.file("game.bin.ebz.index").c_str(), dir.file("game.bin.EBZ.index").c_str());
  writeFile(dir.file("game.bin"), std::string("older file"));
  cleanDialogs().fileAnswers.push_back(dir.file("game.bin.EBZ"));
  decompressAction(".ebz");
  EXPECT_TRUE(logHas("chooser: Choose a .ebz file to decompress | *.ebz | "));
  EXPECT_TRUE(logHas("progress: Decompressing... | Performing operation..."));
  EXPECT_TRUE(logHas("message: Done"));
  EXPECT_EQ(readFile(dir.file("game.bin")), source);
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.EBZ", "game.bin.EBZ.index"}));

  // An older index (game.bin.track) is found by the Decompress button too.
  std::rename(dir.file("game.bin.EBZ.index").c_str(), dir.file("game.bin.track").c_str());
  std::remove(dir.file("game.bin").c_str());
  cleanDialogs().fileAnswers.push_back(dir.file("game.bin.EBZ"));
  decompressAction(".ebz");
  EXPECT_TRUE(logHas("message: Done"));
  EXPECT_EQ(readFile(dir.file("game.bin")), source);
}

// The meter runs from 0 to 100%, for a one-sector track as for a longer one.
TEST_F(TrackToolTest, ProgressRunsFromZeroToOne) {
  for (const uint32_t sectors : {1u, 120u}) {
    SCOPED_TRACE(sectors);
    writeFile(dir.file("game.bin"), mixedTrack(sectors));
    for (const bool compress : {true, false}) {
      HeadlessDialogs& d = cleanDialogs();
      d.fileAnswers.push_back(dir.file(compress ? "game.bin" : "game.bin.ez"));
      if (compress) {
        compressAction(".ez");
      } else {
        decompressAction(".ez");
      }
      ASSERT_TRUE(logHas("message: Done"));
      const auto& values = d.progressValues;
      ASSERT_GE(values.size(), 2u);
      EXPECT_EQ(values.front(), 0.0f);
      EXPECT_EQ(values.back(), 1.0f);
      EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
      // Before the last value, the share of sectors already gathered: under 1.
      EXPECT_LT(values[values.size() - 2], 1.0f);
    }
  }
}

TEST_F(TrackToolTest, CancelledChooserDoesNothing) {
  compressAction(".elzo");
  decompressAction(".elzo");
  EXPECT_EQ(headlessDialogs()->log.size(), 2u);  // the two choosers, nothing after them
  EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST_F(TrackToolTest, CancelLeavesNoFiles) {
  writeFile(dir.file("game.bin"), mixedTrack(200));
  cleanDialogs().cancelProgressAfter = 60;  // within the second block of 50
  EXPECT_EQ(compressFile(dir.file("game.bin"), ".secm").status, TrackToolStatus::canceled);
  EXPECT_TRUE(logHas("alert: Canceled"));
  EXPECT_FALSE(logHas("message: Done"));
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"game.bin"});

  cleanDialogs();
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".secm").status, TrackToolStatus::done);
  std::remove(dir.file("game.bin").c_str());
  cleanDialogs().cancelProgressAfter = 120;
  auto track = std::make_unique<CompressedTrackSource>(dir.file("game.bin.secm"), *findCompressedFormat(".secm"));
  EXPECT_EQ(decompressTrack(dir.file("game.bin"), std::move(track)).status, TrackToolStatus::canceled);
  EXPECT_TRUE(logHas("message: Canceled"));
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin.secm", "game.bin.secm.index"}));
}

TEST_F(TrackToolTest, EmptyTrackIsRefused) {
  writeFile(dir.file("empty.bin"), std::string());
  cleanDialogs().fileAnswers.push_back(dir.file("empty.bin"));
  compressAction(".ez");
  ASSERT_EQ(headlessDialogs()->log.size(), 2u);
  EXPECT_NE(headlessDialogs()->log[1].find("Cannot compress an empty track file: " + dir.file("empty.bin")),
            std::string::npos);
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"empty.bin"});
}

TEST_F(TrackToolTest, FailedDecompressionLeavesTheExistingFileUntouched) {
  writeFile(dir.file("game.bin"), mixedTrack(300));
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ez").status, TrackToolStatus::done);
  const auto index = readIndex(dir.file("game.bin.ez.index"));
  auto data = readFile(dir.file("game.bin.ez"));
  data[index[1] + (index[2] - index[1]) / 2] ^= 0xFF;  // damage block 1 of 3
  writeFile(dir.file("game.bin.ez"), data);
  const std::vector<uint8_t> precious(5000, 0xAB);
  writeFile(dir.file("game.bin"), precious);

  cleanDialogs().fileAnswers.push_back(dir.file("game.bin.ez"));
  EXPECT_NO_THROW(decompressAction(".ez"));
  EXPECT_FALSE(logHas("message: Done"));
  EXPECT_EQ(readFile(dir.file("game.bin")), precious);
  EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"game.bin", "game.bin.ez", "game.bin.ez.index"}));
}

TEST_F(TrackToolTest, ActionsNeverLetAnExceptionOut) {
  HeadlessDialogs& d = cleanDialogs();
  d.fileAnswers.push_back(dir.file("missing.bin"));
  d.fileAnswers.push_back(dir.file("missing.bin.elzma"));
  EXPECT_NO_THROW(compressAction(".elzma"));
  EXPECT_NO_THROW(decompressAction(".elzma"));
  EXPECT_NE(d.log[1].find("Cannot open file: " + dir.file("missing.bin")), std::string::npos);
  EXPECT_NE(d.log[3].find("Cannot open file: " + dir.file("missing.bin.elzma")), std::string::npos);
  EXPECT_TRUE(listFolder(dir.path()).empty());
}

// Every block of noise fails to fit an .ebz block, on each of the helper threads: the run
// fails with the first error in block order, shown once, by the caller.
TEST_F(TrackToolTest, HelperThreadErrorsAreShownOnceByTheCaller) {
  writeFile(dir.file("noise.bin"), noise(6 * 150 * 2352));
  const TrackToolResult result = compressFile(dir.file("noise.bin"), ".ebz", 4);
  EXPECT_EQ(result.status, TrackToolStatus::failed);
  EXPECT_EQ(result.error.rfind("BZCompress error", 0), 0u) << result.error;
  const auto& log = headlessDialogs()->log;
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& entry) { return entry.rfind("message: BZCompress error", 0) == 0; }),
            1);
  EXPECT_FALSE(logHas("message: Done"));
  EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"noise.bin"});
}

// A folder with about 1 MB of room: a tmpfs of that size, or failing that a file size limit
// on this process (writes past it fail with EFBIG).
class SmallFolder {
 public:
  explicit SmallFolder(const std::string& path) : path_(path) {
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0) {
      mounted_ = true;
    } else if (::getrlimit(RLIMIT_FSIZE, &saved_) == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = saved_;
      limit.rlim_cur = 1 << 20;
      limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
  }
  ~SmallFolder() {
    if (mounted_) ::umount(path_.c_str());
    if (limited_) ::setrlimit(RLIMIT_FSIZE, &saved_);
  }
  bool usable() const { return mounted_ || limited_; }

 private:
  std::string path_;
  bool mounted_ = false;
  bool limited_ = false;
  struct rlimit saved_ {};
};

TEST_F(TrackToolTest, WriteFailureIsReportedAndLeavesNoOutput) {
  // Noise does not compress: about 2.3 MB of output for 1 MB of room.
  writeFile(dir.file("game.bin"), noise(1000 * 2352));
  const std::string full = dir.file("full");
  std::filesystem::create_directory(full);
  TrackToolResult result;
  {
    SmallFolder room(full);
    if (!room.usable()) GTEST_SKIP() << "neither a tmpfs mount nor a file size limit is possible here";
    result = compressTrack(std::make_unique<RawFileSource>(dir.file("game.bin")), *findCompressedFormat(".secm"), full + "/game.bin.secm",
                           full + "/game.bin.track");
    EXPECT_TRUE(listFolder(full).empty());
  }
  EXPECT_EQ(result.status, TrackToolStatus::failed);
  EXPECT_EQ(result.error.rfind("Cannot write file: " + full + "/game.bin.secm", 0), 0u) << result.error;
  EXPECT_FALSE(logHas("message: Done"));
}

}  // namespace
}  // namespace kestrum::test
