// Files that cannot be images: FIFOs, folders, sizes disc times cannot address, damaged
// blocks and sheets of too many tracks. Each is refused at once with a message that names
// the file and says why; nothing blocks and nothing serves wrong bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "support/ContainerFixtures.h"
#include "codec/CompressedFormats.h"
#include "base/Exception.h"
#include "codec/BlockCodec.h"
#include "disc/CueParser.h"
#include "image/ImageFile.h"
#include "subchannel/SubchannelData.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/OpenImage.h"
#include "support/TempDir.h"

namespace kestrum::test {
namespace {

class HostileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearSettings();
    cleanDialogs();
  }
  void TearDown() override { clearSettings(); }

  void makeFifo(const std::string& name) { ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0) << name; }

  // Runs body, which must end within a few seconds; returns the message lines of the Exception
  // it raised, or nothing when it raised none.
  // Should body hang on a FIFO, the FIFO is opened for writing so that it comes back, and
  // the test fails rather than hanging.
  std::vector<std::string> refusal(const std::string& what, const std::string& fifo, std::function<void()> body) {
    auto run = std::async(std::launch::async, [body]() -> std::vector<std::string> {
      try {
        body();
      } catch (const Exception& e) {
        return e.messages;
      }
      return {};
    });
    if (run.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << what << ": still blocked after 5 s";
      const int fd = ::open(dir.file(fifo).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    return run.get();
  }

  TempDir dir;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

TEST_F(HostileFileTest, AFifoInAnyPlaceOfADiscIsRefusedOrLeftOutAtOnceNamingIt) {
  writeFile(dir.file("game.bin"), patternImage(300));
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ez").status, TrackToolStatus::done);
  writeFile(dir.file("sheet.bin"), patternImage(10));
  writeFile(dir.file("named.cue"), "FILE \"pipe.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");

  struct Case {
    const char* fifo;    // made a FIFO
    const char* opened;  // what is opened
    const char* named;   // the file the first message names
    bool subchannel;     // subchannel reading on
    bool leftOut = false;  // a companion the disc is served without, with one line naming it
  } cases[] = {
      {"image.bin", "image.bin", "image.bin", false},
      {"game.bin.ez.index", "game.bin.ez", "game.bin.ez.index", false},
      {"sheet.cue", "sheet.bin", "sheet.cue", false},
      {"sheet.ccd", "sheet.bin", "sheet.ccd", false},
      {"direct.cue", "direct.cue", "direct.cue", false},
      {"pipe.bin", "named.cue", "pipe.bin", false},
      {"sheet.sub", "sheet.bin", "sheet.sub", true},
      {"sheet.sbi", "sheet.bin", "sheet.sbi", true, true},
      {"sheet.m3s", "sheet.bin", "sheet.m3s", true, true},
  };
  for (const auto& c : cases) {
    ::unlink(dir.file(c.fifo).c_str());  // the FIFO takes the place of the real file, if any
    makeFifo(c.fifo);
    Settings::values["subenable"] = c.subchannel ? "1" : "";
    const std::string image = dir.file(c.opened);
    const auto open = [image] {
      OpenedImage opened = openImage(image);
      std::string base = image.substr(0, image.rfind(opened.extension));
      SubchannelData::create(!Settings::values["subenable"].empty(), base);
    };
    std::string text;
    if (c.leftOut) {
      testing::internal::CaptureStderr();
      EXPECT_TRUE(refusal(c.fifo, c.fifo, open).empty()) << c.fifo << ": the disc is served without it";
      text = testing::internal::GetCapturedStderr();
    } else {
      text = joined(refusal(c.fifo, c.fifo, open));
    }
    EXPECT_NE(text.find(c.named), std::string::npos) << c.fifo << ":\n" << text;
    EXPECT_NE(text.find("is a FIFO (named pipe), not a regular file"), std::string::npos) << c.fifo << ":\n" << text;
    ::unlink(dir.file(c.fifo).c_str());
  }
}

TEST_F(HostileFileTest, MessagesGiveTheSystemsReason) {
  ASSERT_EQ(::mkdir(dir.file("folder.bin").c_str(), 0755), 0);
  const struct {
    const char* name;
    const char* messages;
  } cases[] = {
      {"folder.bin", "Cannot open file: @/folder.bin\nis a folder, not a file\n"},
      {"missing.bin", "Cannot open file: @/missing.bin\nNo such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::string expected = c.messages;
    expected.replace(expected.find('@'), 1, dir.path());
    try {
      openImage(dir.file(c.name));
      ADD_FAILURE() << c.name << " opened";
    } catch (const Exception& e) {
      EXPECT_EQ(joined(e.messages), expected);
    }
  }
}

TEST_F(HostileFileTest, ImagesLargerThanDiscTimesAddressAreRefused) {
  // Sparse files: no disk space is used.
  const auto sparse = [this](const std::string& name, uint64_t size) {
    const int fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
  };
  sparse("huge.bin", uint64_t{4} << 30);                 // 4 GiB: cut to 32 bits it looked small
  sparse("largest.bin", kMaxImageBytes);                  // ends at 255:59:74
  sparse("half1.bin", kMaxImageBytes / 2352 / 2 * 2352 + 2352 * 100);
  sparse("half2.bin", kMaxImageBytes / 2352 / 2 * 2352);
  writeFile(dir.file("two.cue"),
            "FILE \"half1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "FILE \"half2.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");

  for (const char* name : {"huge.bin", "two.cue"}) {
    try {
      openImage(dir.file(name));
      ADD_FAILURE() << name << " opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front().rfind("Image too large: ", 0), 0u) << joined(e.messages);
    }
  }
  const OpenedImage largest = openImage(dir.file("largest.bin"));
  EXPECT_EQ(largest.reader->length.msfText(), "255:59:74");
  EXPECT_EQ(largest.tracks.front().start.msfText(), "255:59:74");
}

// A disc of several compressed files counts them together. Compressed tracks of any length
// take no room: every block but the last is left empty by the index (only the last block is
// restored at open), the last one 49 silent sectors in .secm.
TEST_F(HostileFileTest, ADiscOfCompressedFilesLargerInTotalThanDiscTimesAddressIsRefused) {
  std::vector<uint8_t> silence(49 * kSectorSize, 0), stored(51 * kSectorSize);
  uint32_t storedSize = static_cast<uint32_t>(stored.size());
  compressedFormat(BlockFormat::secm).codec->compress(silence.data(), stored.data(), static_cast<uint32_t>(silence.size()), storedSize);
  stored.resize(storedSize);
  // A track of (blocks - 1) x 50 + 49 sectors.
  const auto track = [&](const std::string& name, uint32_t blocks) {
    writeFile(dir.file(name + ".secm"), stored);
    std::vector<uint32_t> entries(blocks, 0);
    entries.push_back(storedSize);
    writeIndex(dir.file(name + ".secm.index"), entries);
  };
  const auto sheet = [&](const std::string& name, const std::vector<std::string>& files) {
    std::string text;
    for (size_t i = 0; i < files.size(); ++i) {
      text += "FILE \"" + files[i] + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) + " MODE2/2352\n    INDEX 01 00:00:00\n";
    }
    writeFile(dir.file(name), text);
  };
  const uint32_t limitSectors = static_cast<uint32_t>(kMaxImageBytes / kSectorSize);
  track("largest.bin", (limitSectors - 49) / 50 + 1);  // exactly up to 255:59:74
  track("a.bin", 13000);                                  // 649,999 sectors each: more than the
  track("b.bin", 13000);                                  // limit together, not alone
  sheet("largest.cue", {"largest.bin"});
  sheet("two.cue", {"a.bin", "b.bin"});
  sheet("one.cue", {"a.bin"});

  const OpenedImage largest = openImage(dir.file("largest.cue"));
  EXPECT_EQ(largest.reader->length.msfText(), "255:59:74");
  largest.reader->seek(CDTime::fromFrames(largest.reader->length.getAbsoluteFrame() - 1));
  EXPECT_EQ(largest.reader->getBuffer()[100], 0);
  EXPECT_EQ(openImage(dir.file("one.cue")).reader->length.getAbsoluteFrame(), 150u + 649999u);
  try {
    openImage(dir.file("two.cue"));
    ADD_FAILURE() << "two.cue opened";
  } catch (const Exception& e) {
    EXPECT_EQ(joined(e.messages), "Image too large: " + dir.file("a.bin.secm") +
                                      "\nits 2 files hold more than 2709148848 bytes together (" +
                                      dir.file("b.bin.secm") +
                                      " reaches past it); disc times address at most 2709148848 bytes (255:59:74)\n");
  }
}

TEST_F(HostileFileTest, ABlockThatRunsIntoTheNextOrRestoresNothingIsDamagedOnEveryRead) {
  // 300 sectors in .ez: blocks 0 to 2 of 100. An entry equal to the one before leaves a block
  // empty and makes the next one span two streams: zlib would restore the first of them and
  // stop, serving another block's sectors.
  writeFile(dir.file("game.bin"), patternImage(300));
  ASSERT_EQ(compressFile(dir.file("game.bin"), ".ez").status, TrackToolStatus::done);
  const auto good = readIndex(indexFileOf(dir.file("game.bin"), ".ez"));
  ASSERT_EQ(good.size(), 4u);
  const std::string data = dir.file("game.bin.ez");
  const auto damaged = [&](uint32_t block, const char* sectors) {
    return "Damaged block " + std::to_string(block) + " (" + sectors + ") of " + data;
  };

  // The last block is restored at open: the track is refused at once.
  writeIndex(indexFileOf(dir.file("game.bin"), ".ez"), {good[0], good[1], good[1], good[3]});
  try {
    openImage(data);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(e.messages.front(), damaged(2, "sectors from 00:04:50"));
  }

  writeIndex(indexFileOf(dir.file("game.bin"), ".ez"), {good[0], good[0], good[2], good[3]});
  std::unique_ptr<DiscReader> reader = openImage(data).reader;
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (uint32_t frame : {150u, 151u, 249u, 250u, 349u}) {
      try {
        reader->seek(CDTime::fromFrames(frame));
        ADD_FAILURE() << "frame " << frame << " served sector " << patternIndex(reader->getBuffer());
      } catch (const Exception& e) {
        EXPECT_EQ(e.messages.front(), frame < 250 ? damaged(0, "sectors 00:02:00 to 00:03:24")
                                                  : damaged(1, "sectors 00:03:25 to 00:04:49"));
        ASSERT_EQ(e.messages.size(), 2u);
        EXPECT_EQ(e.messages[1], "ZDecompress error");
      }
    }
  }
  reader->seek(CDTime::fromFrames(150 + 205));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 205u);

  // A whole stream of 30 sectors as block 0 of a longer track: it is not the last block, so
  // it must restore 100.
  writeFile(dir.file("short.bin"), patternImage(30));
  ASSERT_EQ(compressFile(dir.file("short.bin"), ".ez").status, TrackToolStatus::done);
  std::vector<uint8_t> spliced = readFile(dir.file("short.bin.ez"));
  const auto shortSize = static_cast<uint32_t>(spliced.size());
  const auto original = readFile(data);
  spliced.insert(spliced.end(), original.begin() + good[1], original.end());
  writeFile(data, spliced);
  writeIndex(indexFileOf(dir.file("game.bin"), ".ez"), {0, shortSize, shortSize + good[2] - good[1], shortSize + good[3] - good[1]});
  reader = openImage(data).reader;
  try {
    reader->seek(CDTime::fromFrames(150 + 10));
    ADD_FAILURE() << "a short block served";
  } catch (const Exception& e) {
    EXPECT_EQ(joined(e.messages), damaged(0, "sectors 00:02:00 to 00:03:24") +
                                      "\nit restores 70560 bytes, not the 235200 of a block\n");
  }
  reader->seek(CDTime::fromFrames(150 + 100));
  EXPECT_EQ(patternIndex(reader->getBuffer()), 100u);
}

// Every format refuses a block whose stored bytes hold more than its own stream: an index that
// leaves a block empty makes the next one span two stored blocks, and the first stream alone
// would restore a whole block of other sectors. The last block is refused at open; a middle
// one on every read (not for .secm, whose two blocks are longer than a block may be stored).
// The tool's own output, with a block of silence and a short last block, reads back whole.
TEST_F(HostileFileTest, EveryFormatRefusesABlockSpanningTwoStoredBlocks) {
  const std::pair<FormatCase, const char*> formats[] = {
      {{".ebz", 150}, "BZDecompress error"}, {{".elzma", 200}, "LZMADecompress error"},
      {{".secm", 50}, "EcmDecode error"},    {{".elzo", 50}, "LZODecompress error"},
      {{".ez", 100}, "ZDecompress error"}};
  for (const auto& [format, codecError] : formats) {
    SCOPED_TRACE(format.extension);
    const uint32_t s = format.sectorsPerBlock;
    std::vector<uint8_t> raw = patternImage(s);
    raw.resize(raw.size() + size_t{s} * kSectorSize, 0);  // a block of silence
    const auto last = patternImage(5, 2 * s);
    raw.insert(raw.end(), last.begin(), last.end());
    const std::string name = dir.file(std::string("t") + format.extension + ".bin");
    writeFile(name, raw);
    ASSERT_EQ(compressFile(name, format.extension).status, TrackToolStatus::done);
    const std::string data = name + format.extension;
    {
      std::unique_ptr<DiscReader> reader = openImage(data).reader;
      ASSERT_EQ(reader->length.getAbsoluteFrame(), 150 + 2 * s + 5);
      for (uint32_t i = 0; i < 2 * s + 5; ++i) {
        reader->seek(CDTime::fromFrames(150 + i));
        ASSERT_EQ(std::memcmp(reader->getBuffer(), raw.data() + size_t{i} * kSectorSize, kSectorSize), 0) << i;
      }
    }
    const auto good = readIndex(indexFileOf(name, format.extension));
    ASSERT_EQ(good.size(), 4u);
    const auto damaged = [&](uint32_t block, const std::string& sectors) {
      return "Damaged block " + std::to_string(block) + " (" + sectors + ") of " + data + "\n" + codecError + "\n";
    };

    writeIndex(indexFileOf(name, format.extension), {good[0], good[1], good[1], good[3]});
    try {
      openImage(data);
      ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
      EXPECT_EQ(joined(e.messages), damaged(2, "sectors from " + CDTime::fromFrames(150 + 2 * s).msfText()));
    }

    if (std::string(format.extension) == ".secm") continue;
    writeIndex(indexFileOf(name, format.extension), {good[0], good[0], good[2], good[3]});
    std::unique_ptr<DiscReader> reader = openImage(data).reader;
    for (int attempt = 0; attempt < 2; ++attempt) {
      for (uint32_t frame : {150 + s, 150 + 2 * s - 1}) {
        try {
          reader->seek(CDTime::fromFrames(frame));
          ADD_FAILURE() << "frame " << frame << " served";
        } catch (const Exception& e) {
          EXPECT_EQ(joined(e.messages), damaged(1, "sectors " + CDTime::fromFrames(150 + s).msfText() + " to " +
                                                       CDTime::fromFrames(150 + 2 * s - 1).msfText()));
        }
      }
    }
    reader->seek(CDTime::fromFrames(150 + 2 * s + 4));
    EXPECT_EQ(patternIndex(reader->getBuffer()), 2 * s + 4);
  }
}

TEST_F(HostileFileTest, MoreThan99TracksAreRefusedNamingTheSheet) {
  for (int count : {99, 100}) {
    std::string sheet = "FILE \"game.bin\" BINARY\n";
    for (int t = 1; t <= count; ++t) {
      // One frame each.
      sheet += "  TRACK " + std::to_string(t) + " AUDIO\n    INDEX 01 " + CDTime::fromFrames(t - 1).msfText() + "\n";
    }
    CueParser parser(sheet, "game.cue");
    parser.parse();
    const CDTime imageLength = CDTime::fromFrames(kLeadInFrames + 200);
    if (count == 99) {
      parser.finalize(imageLength);
      EXPECT_EQ(parser.getTracks().size(), 100u);
      continue;
    }
    try {
      parser.finalize(imageLength);
      ADD_FAILURE() << "100 tracks accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front(), "Too many tracks: the sheet game.cue lists 100, a disc holds at most 99");
    }
  }
}

}  // namespace
}  // namespace kestrum::test
