#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/ErrorDisplay.h"
#include "support/AudioDisc.h"
#include "audio/NoCDDAData.h"
#include "audio/PlayCDDAData.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/openImage.h"
#include "platform/HostProgram.h"
#include "plugin/CDInterface.h"
#include "plugin/HostRead.h"
#include "plugin/CacheCeiling.h"
#include "plugin/openDiscImage.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

TEST(HostDetection, ProgramNamesAndTheirEncoding) {
  struct Case {
    const char* path;
    const char* name;
    uint32_t format;
  } cases[] = {
      {"E:\\Games\\ePSXe.exe", "epsxe", fsmBinary}, {"D:\\emu\\host.exe", "host", msfBCD},
      {"/usr/bin/PCSX", "pcsx", fsmBinary},          {"/usr/games/pcsxr", "pcsxr", fsmBinary},
      {"/opt/epsxe/epsxe_x64", "epsxe_x64", fsmBinary}, {"/x/pcsx2.bin", "pcsx2", fsmBinary},
      {"/tests/tester", "tester", fsmBinary},        {"/usr/bin/mednafen", "mednafen", msfBCD},
      {"C:", "", msfBCD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(programNameFromPath(c.path), c.name) << c.path;
    EXPECT_EQ(hostFormatFor(c.name), c.format) << c.path;
  }
}

// "cachesize" is held to what the host can spare: a quarter of the machine's memory, at most
// 512 MB in a 32-bit process or where the memory is not known.
TEST(CacheCeiling, AQuarterOfTheMemoryAndAt32BitsAtMost512MB) {
  constexpr uint64_t MB = uint64_t{1} << 20;
  const struct {
    uint64_t memory;
    unsigned bits;
    uint64_t ceilingBytes;
  } cases[] = {
      {16384 * MB, 64, 4096 * MB}, {1024 * MB, 64, 256 * MB}, {16384 * MB, 32, 512 * MB},
      {1024 * MB, 32, 256 * MB},   {0, 64, 512 * MB},         {0, 32, 512 * MB},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cacheCeilingSectors(c.memory, c.bits), c.ceilingBytes / kSectorSize) << c.memory << " at " << c.bits;
  }
  EXPECT_GT(cacheCeilingSectors(), 0u);
}

TEST(OpenDisc, BuildsEveryComponentAndPrintsTheTrackList) {
  forgetOpenedDiscs();
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(100));
  Settings::values["autorun"] = dir.file("game.bin");
  testing::internal::CaptureStdout();
  openDiscImage();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(openDisc, nullptr);
  EXPECT_EQ(out, "CDInterface::open(" + dir.file("game.bin") + ")\nUsing tracklist:\n"
                 " 0 00:03:25 00:03:25 00:03:25\n 0 00:02:00 00:03:24 00:01:25\n");
  EXPECT_NE(dynamic_cast<NoCDDAData*>(openDisc->cdda.get()), nullptr);
  EXPECT_EQ(Settings::values["lastrun"], dir.file("game.bin"));

  EXPECT_EQ(openDisc->getTrack(0).start, CDTime(0, 3, 25));
  try {
    openDisc->getTrack(2);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.getText(), "Track number out of bounds2\n\nOn line: 162\nIn file: CDInterface\n");
  }
  EXPECT_FALSE(openDisc->currentTime().isSet());  // nothing read yet
  ASSERT_TRUE(openDisc->readSector(CDTime(0, 2, 40)));
  EXPECT_EQ(openDisc->currentTime(), CDTime(0, 2, 40));
  closeDisc();
  clearSettings();
}

TEST(OpenDisc, HeadlessWithoutAnImageFailsWithoutEndingTheHost) {
  forgetOpenedDiscs();
  auto& shown = cleanDialogs();
  clearSettings();
  EXPECT_THROW(openDiscImage(), Exception);
  EXPECT_EQ(openDisc, nullptr);
  EXPECT_TRUE(shown.log.empty());
  // CDRopen's guard shows it, once.
  EXPECT_EQ(callGuarded(ErrorDisplay::messageBox, -1, [] {
              openDiscImage();
              return 0;
            }),
            -1);
  ASSERT_EQ(shown.log.size(), 1u);
  EXPECT_NE(shown.log[0].find("No image to open"), std::string::npos);
}

TEST(OpenDisc, AFailedOpenKeepsTheNameForNextTime) {
  forgetOpenedDiscs();
  TempDir dir;
  Settings::values["autorun"] = dir.file("gone.bin");
  EXPECT_THROW(openDiscImage(), Exception);
  EXPECT_EQ(openDisc, nullptr);
  EXPECT_EQ(Settings::values["lastrun"], dir.file("gone.bin"));
  clearSettings();
}

TEST(OpenDisc, ChooserQuestionAndEndingTheHost) {
  forgetOpenedDiscs();
  // The open disc's drive runs a thread: the child that ends the host is a fresh run of this
  // test, not a fork of a process with threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(10));
  auto& person = cleanDialogs();
  person.scriptedPerson = true;
  clearSettings();
  Settings::values["lastrun"] = "/old/last.cue";
  // Cancel, answer "Yes", then pick the image.
  person.fileAnswers = {std::nullopt, dir.file("game.bin")};
  person.choiceAnswers = {1};
  openDiscImage();
  ASSERT_NE(openDisc, nullptr);
  EXPECT_EQ(Settings::values["lastrun"], dir.file("game.bin"));
  EXPECT_EQ(person.log[0], "chooser: Choose an image to run | " + imageFilePattern() + " | /old/last.cue");
  EXPECT_EQ(person.log[1].rfind("choice: You hit cancel or didn't pick a file.\nPick a different file? "
                                "('No' will end the program) [No/Yes] -> Yes", 0), 0u);

  // At a first open (the library loaded again), cancelling and answering "No" ends the host.
  EXPECT_EXIT(
      {
        closeDisc();
        forgetOpenedDiscs();
        person.fileAnswers = {std::nullopt};
        person.choiceAnswers = {0};
        Settings::values["autorun"] = "";
        openDiscImage();
      },
      testing::ExitedWithCode(0), "");
  // A re-open never asks it: cancelling the chooser keeps the disc that was open.
  person.fileAnswers = {std::nullopt};
  const size_t shown = person.log.size();
  openDiscImage();
  ASSERT_NE(openDisc, nullptr);
  EXPECT_EQ(openDisc->disc->openedName(), dir.file("game.bin"));
  ASSERT_EQ(person.log.size(), shown + 1);
  EXPECT_EQ(person.log.back().rfind("chooser: ", 0), 0u);
  closeDisc();
  forgetOpenedDiscs();
  person.scriptedPerson = false;
  clearSettings();
}

// Without SDL2 a disc with audio tracks opens and serves every sector, audio included (hosts
// that play CD audio themselves read it); only the plug-in's own player is unavailable.
TEST(OpenDisc, WithoutSdl2ADiscWithAudioTracksOpensAndServesItsAudioSectors) {
  test::AudioDisc disc;
  auto& log = cleanDialogs().log;
  PlayerUnavailableNotice notice;
  for (int open = 0; open < 2; ++open) {
    testing::internal::CaptureStdout();
    CDInterface drive(test::loadMissingSdl, notice);
    drive.open(disc.cue());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(drive.tracks.size(), 5u);
    EXPECT_EQ(drive.cdda->play(CDTime::fromFrames(test::kTrack3)), -1);
    for (uint32_t frame : {test::kTrack1, test::kTrack3 + 7, test::kDiscEnd - 1}) {
      ASSERT_TRUE(drive.readSector(CDTime::fromFrames(frame))) << frame;
      const uint8_t* sector = drive.sectorBuffer();
      if (frame >= test::kTrack2) {
        EXPECT_TRUE(std::equal(sector, sector + 2352, test::sectorOf(frame).begin())) << frame;
      }
      EXPECT_EQ(drive.currentTime(), CDTime::fromFrames(frame));
    }
  }
  EXPECT_EQ(log.size(), 1u);  // said at the first open only
}

// "preload" loads a disc that fits into memory in the background; a larger one is read as
// without it, and the host's output says why.
TEST(OpenDisc, PreloadLoadsADiscThatFitsAndSaysWhyALargerOneIsNot) {
  TempDir dir;
  writeFile(dir.file("game.bin"), patternImage(1000));  // 2.2 MB
  for (const auto& [megabytes, loaded] : {std::pair{"3", true}, std::pair{"2", false}}) {
    SCOPED_TRACE(megabytes);
    DiscSettings settings;
    settings.drive.preload = true;
    settings.drive.preloadLimitBytes = uint64_t{std::stoul(megabytes)} << 20;
    CDInterface drive;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    drive.open(dir.file("game.bin"), settings);
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    if (loaded) {
      EXPECT_EQ(said, "");
      for (int i = 0; i < 1000 && !drive.disc->drive().counters().preloadDone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(drive.disc->drive().counters().preloadDone);
      EXPECT_EQ(drive.disc->drive().counters().sectorsPreloaded, 1000u);
    } else {
      EXPECT_EQ(said, std::string("KestrumCDR: the disc is not preloaded: it takes 3 MB, more than the 2 MB that "
                                  "\"preload\" allows; it is read from the image as it is needed.\n"));
      EXPECT_TRUE(drive.disc->drive().counters().preloadRefused);
    }
    ASSERT_TRUE(drive.readSector(CDTime(0, 2, 40)));
    EXPECT_TRUE(std::equal(drive.sectorBuffer(), drive.sectorBuffer() + 2352, patternSector(40).begin()));
  }
}

// A disc of 300 sectors cut to 200 once open: its file changed, so its reads fail (but for a
// sector read before), in blocks of 32 sectors. The first failure of each open disc is shown
// to the person (where one is there and the read may wait for a window), with the place on the
// disc; every damaged block besides is one line, the first time it fails; the host's answer is
// failure each time.
TEST(ReadFailures, FirstFailureOfEachDiscInABoxThenOneLinePerDamagedBlock) {
  TempDir dir;
  const std::string image = dir.file("game.bin");
  auto& person = cleanDialogs();
  person.quiet = true;
  const auto read = [](const CDTime& t, bool mayShowBox) {
    return readDisc<int32_t>(-1, t, mayShowBox, [&](CDInterface* disc) { return disc && disc->readSector(t) ? 0 : -1; });
  };
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  const struct {
    bool personThere;
    bool mayShowBox;
    size_t boxes;  // shown at the disc's first failure
  } cases[] = {{true, true, 1}, {true, true, 1} /* the next disc: its own box */, {true, false, 0}, {false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "person " << c.personThere << ", box allowed " << c.mayShowBox);
    writeFile(image, patternImage(300));
    person.log.clear();
    person.scriptedPerson = c.personThere;
    Settings::values["autorun"] = image;
    testing::internal::CaptureStdout();
    openDiscImage();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(read(CDTime(0, 2, 0), c.mayShowBox), 0);
    // Changed since the disc was opened: every sector not read before fails.
    ASSERT_EQ(::truncate(image.c_str(), 200 * 2352), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(read(CDTime(0, 5, 25), c.mayShowBox), -1);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(first), 1) << first;
    EXPECT_EQ(first.rfind("KestrumCDR: Cannot read the disc at 00:05:25 (track 1): Cannot read file: " + image, 0), 0u)
        << first;
    ASSERT_EQ(person.log.size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(person.log[0].rfind("message: Cannot read the disc at 00:05:25 (track 1)\nCannot read file: " + image +
                                        "\nsectors 00:05:25 to 00:05:25: the file holds 470400 bytes now",
                                    0),
                0u)
          << person.log[0];
    }

    testing::internal::CaptureStderr();
    EXPECT_EQ(read(CDTime(0, 5, 25), c.mayShowBox), -1);  // again
    EXPECT_EQ(read(CDTime(0, 5, 30), c.mayShowBox), -1);  // the same block
    EXPECT_EQ(read(CDTime(0, 2, 0), c.mayShowBox), 0);    // read before, still in memory
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(CDTime(0, 5, 50), c.mayShowBox), -1);  // the next block
    EXPECT_EQ(read(CDTime(0, 5, 74), c.mayShowBox), -1);  // the last block
    EXPECT_EQ(read(CDTime(0, 5, 40), c.mayShowBox), -1);  // the next block again
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(later), 2) << later;
    EXPECT_NE(later.find("at 00:05:50 (track 1)"), std::string::npos) << later;
    EXPECT_NE(later.find("at 00:05:74 (track 1)"), std::string::npos) << later;
    EXPECT_EQ(person.log.size(), c.boxes) << "one box per disc at most";
    closeDisc();
  }
  person.scriptedPerson = false;
  person.quiet = false;
  clearSettings();
}
