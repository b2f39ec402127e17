// The player really plays: SDL's disk driver writes every buffer the callback fills to a
// file, which the tests compare with the samples stored on the disc.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ErrorDisplay.h"
#include "support/AudioDisc.h"
#include "audio/PlayCDDAData.h"
#include "audio/PlayerUnavailableNotice.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "support/HeadlessScope.h"
#include "support/ReadFaultScope.h"

namespace kestrum {
namespace {

using test::expectedAudio;
using test::kBufferBytes;
using test::kDiscEnd;
using test::kTrack1;
using test::kTrack2;
using test::kTrack3;
using test::kTrack4;

CDTime at(uint32_t discFrame) { return CDTime::fromFrames(discFrame); }

::testing::AssertionResult startsWith(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
  // std::mismatch below is given no end for actual and would read past it if actual were the
  // shorter one.
  if (actual.size() < expected.size()) {
    return ::testing::AssertionFailure() << "captured " << actual.size() << " bytes, expected at least "
                                         << expected.size();
  }
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
  if (mismatch.first != expected.end()) {
    // Byte 5000, for example, is reported as sector 2, counted from 0 within the expected run and
    // not as a disc frame.
    const auto offset = static_cast<size_t>(mismatch.first - expected.begin());
    return ::testing::AssertionFailure() << "differs at byte " << offset << " (sector " << offset / 2352
                                         << " of the expected run)";
  }
  return ::testing::AssertionSuccess();
}

// A start beyond the end is cut back to the end and leaves an empty range, which counts as all
// zero. Callers that need a certain amount of silence check the size separately.
bool allZero(const std::vector<uint8_t>& bytes, size_t from) {
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end(),
                     [](uint8_t b) { return b == 0; });
}

// A file that does not exist yet counts as empty, so a test can poll for it before the device has
// created it.
size_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
}

class PlayCDDADataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::clearSettings();
    test::cleanDialogs();
    test::useDiskDriver(capture);
  }
  void TearDown() override { test::clearSettings(); }

  // A player of the disc opened by name (the test's sheet unless another is given); the disc
  // stays open until the next one or the test's end.
  std::unique_ptr<PlayCDDAData> openPlayer(const char* repeat, const char* volume = "", std::string name = "") {
    opened = Disc::open(name.empty() ? disc.cue() : name, DriveSettings{});
    auto player = std::make_unique<PlayCDDAData>(*opened, volume, repeat);
    player->waitForLateRuns(true);  // the disk driver runs 53 times faster than time
    player->open();
    return player;
  }
  // A sheet over the test's image with other track types.
  std::string sheet(const std::string& name, const std::string& text) {
    const std::string path = disc.dir().file(name);
    test::writeFile(path, text);
    return path;
  }
  std::vector<uint8_t> audio() const { return test::capturedAudio(capture); }

  test::AudioDisc disc;
  std::string capture = disc.dir().file("out.raw");
  std::unique_ptr<Disc> opened;
};

// Two seconds are 150 frames. Frame 319 is 149 frames into track 2 and goes back to 170, while 320
// stays. Frame 698 is 112 frames before track 4 and goes on to 810, while 660, exactly 150 before
// it, stays.
TEST_F(PlayCDDADataTest, RequestsFindTheirTrackByTheTwoSecondRules) {
  const struct {
    uint32_t request;
    uint32_t start;
    const char* why;
  } cases[] = {
      {kTrack1 + 5, kTrack2, "inside the data track: track 2"},
      {kTrack2 + 149, kTrack2, "under two seconds into a track: its start"},
      {kTrack2 + 150, kTrack2 + 150, "two seconds into a track: as asked"},
      {kTrack3, kTrack3, "exactly a track's start"},
      {kTrack3 + 112, kTrack3, "1.5 seconds into track 3"},
      {kTrack4 - 112, kTrack4, "1.5 seconds before track 4"},
      {kTrack4 - 150, kTrack4 - 150, "two seconds before the next track: as asked"},
      {kTrack4 + 160, kTrack4 + 160, "inside the last track"},
      {kDiscEnd + 100, kTrack2, "past the last track: track 2"},
      {kDiscEnd, kTrack2, "at the end of the last track: silence, then track 2"},
  };
  auto player = openPlayer("repeatAll");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(player->play(at(c.request)), 0);
    ASSERT_TRUE(test::waitForAudio(capture, 2 * 2352));
    // Stopping closes the device, and the next play starts the capture file again, so each case
    // sees only its own audio. The silence expected for kDiscEnd does not show here, because
    // audio() drops it.
    EXPECT_EQ(player->stop(), 0);
    EXPECT_TRUE(startsWith(audio(), expectedAudio({{c.start, c.start + 1}})));
  }
}

// The same disc as a CHD made by chdman (audio stored by FLAC, big-endian, each track padded
// to 4 frames): the device gets the same samples, also across a track boundary.
TEST_F(PlayCDDADataTest, ChdImagePlaysTheSamplesOfTheDisc) {
  const std::string chd = disc.dir().file("disc.chd");
  ASSERT_EQ(0, std::system(("chdman createcd -f -i '" + disc.cue() + "' -o '" + chd + "' >/dev/null 2>&1").c_str()));
  auto player = openPlayer("repeatAll", "", chd);
  ASSERT_EQ(player->play(at(kTrack4 - 150)), 0);
  ASSERT_TRUE(test::waitForAudio(capture, 170 * 2352));
  EXPECT_EQ(player->stop(), 0);
  EXPECT_TRUE(startsWith(audio(), expectedAudio({{kTrack4 - 150, kTrack4 + 19}})));
}

// Without waiting (as for a real device), the callback driven as fast as it can be called on a
// CHD, whose hunks of 8 frames the read-ahead cannot keep up with at that pace: every frame of
// every buffer is the sound of its time or silence (a late run), never another time's, and
// the position keeps to the buffers played, late or not.
TEST_F(PlayCDDADataTest, ALateRunIsSilenceAndThePlayerCatchesUp) {
  const std::string chd = disc.dir().file("disc.chd");
  ASSERT_EQ(0, std::system(("chdman createcd -f -i '" + disc.cue() + "' -o '" + chd + "' >/dev/null 2>&1").c_str()));
  auto player = openPlayer("playOne", "", chd);
  player->waitForLateRuns(false);
  ASSERT_EQ(player->play(at(kTrack2)), 0);
  const SdlLibrary* sdl = loadSdl();
  ASSERT_NE(sdl, nullptr);
  // SDL's thread calls the callback no more once the device is paused; this one plays its part,
  // from a play made after that.
  sdl->PauseAudioDevice(player->deviceId(), 1);
  ASSERT_EQ(player->play(at(kTrack3)), 0);
  sdl->LockAudioDevice(player->deviceId());
  constexpr int kBuffers = 60;  // 240 sectors, inside track 3
  const auto expected = expectedAudio({{kTrack3, kTrack3 + 4 * kBuffers - 1}});
  std::vector<uint8_t> buffer(kBufferBytes);
  int wrong = 0, silentFrames = 0;
  for (int k = 0; k < kBuffers; ++k) {
    PlayCDDAData::audioCallback(player.get(), buffer.data(), static_cast<int>(buffer.size()));
    for (size_t f = 0; f < buffer.size(); f += 4) {
      const uint8_t* want = expected.data() + size_t(k) * kBufferBytes + f;
      if (std::equal(want, want + 4, buffer.data() + f)) continue;
      if (std::all_of(buffer.data() + f, buffer.data() + f + 4, [](uint8_t b) { return b == 0; })) {
        ++silentFrames;
      } else {
        ++wrong;
      }
    }
    const uint32_t frame = player->getPlayTime().getAbsoluteFrame();
    EXPECT_LE(frame, kTrack3 + 4u * (k + 1)) << "buffer " << k;
    EXPECT_GE(frame + 4, kTrack3 + 4u * (k + 1)) << "buffer " << k;
  }
  sdl->UnlockAudioDevice(player->deviceId());
  EXPECT_EQ(wrong, 0);
  std::printf("%llu late buffers, %d silent frames\n", static_cast<unsigned long long>(player->lateBuffers()),
              silentFrames);
  EXPECT_EQ(player->stop(), 0);
}

TEST_F(PlayCDDADataTest, RepeatOneResumesWhereItWasAsked) {
  auto player = openPlayer("repeatOne");
  // Frame 650 is 160 frames before track 4, far enough from both ends of track 3 to be played as
  // asked. Each repeat must begin at 650 again and not at the track's start, 490.
  const uint32_t from = kTrack3 + 160;
  ASSERT_EQ(player->play(at(from)), 0);
  const auto expected = expectedAudio({{from, kTrack4 - 1}, {from, kTrack4 - 1}, {from, from + 40}});
  ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
  // Taken while the device plays, so only its range can be checked: the repeated part runs from
  // 650 to 809.
  const CDTime position = player->getPlayTime();
  EXPECT_TRUE(player->isPlaying());
  player->stop();
  EXPECT_TRUE(startsWith(audio(), expected));
  EXPECT_GE(position.getAbsoluteFrame(), from);
  EXPECT_LT(position.getAbsoluteFrame(), kTrack4);
}

TEST_F(PlayCDDADataTest, RepeatAllRunsIntoTheNextTrackAndWrapsToTrack2AtTheVolume) {
  auto player = openPlayer("repeatAll", "50");
  const uint32_t from = kTrack3 + 160;
  ASSERT_EQ(player->play(at(from)), 0);
  // 480 sectors lead from frame 650 to the end of the disc, across the start of track 4, and 41
  // more show the wrap to track 2.
  const auto expected = expectedAudio({{from, kDiscEnd - 1}, {kTrack2, kTrack2 + 40}}, 0.5f);
  ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
  player->stop();
  const auto captured = audio();
  EXPECT_TRUE(startsWith(captured, expected));

  // Track 2's first sector holds the stereo frame (1001, -1001) at frame 261.
  ASSERT_EQ(test::firstSampleOf(kTrack2) + 261, 1001);
  // 480 sectors before the wrap and 261 stereo frames of 4 bytes give byte 480 x 2352 + 1044 =
  // 1130004.
  const size_t at261 = (kDiscEnd - from) * 2352 + 261 * 4;
  ASSERT_GE(captured.size(), at261 + 4);
  // Checked against literal numbers, apart from the arithmetic of expectedAudio: rounding 500.5
  // would give 501, and rounding down would turn the right sample into -501.
  EXPECT_EQ(static_cast<int16_t>(captured[at261] | captured[at261 + 1] << 8), 500);
  EXPECT_EQ(static_cast<int16_t>(captured[at261 + 2] | captured[at261 + 3] << 8), -500);
}

// An audio CD (track 1 an audio track, as the console's CD player plays it): track 1 plays,
// and repeatAll wraps to it.
TEST_F(PlayCDDADataTest, AudioTrackOnePlaysAndRepeatAllWrapsToIt) {
  const std::string audioCd = sheet("audio.cue",
                                    "FILE \"disc.bin\" BINARY\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n"
                                    "  TRACK 03 AUDIO\n    INDEX 01 00:04:40\n"
                                    "  TRACK 04 AUDIO\n    INDEX 01 00:08:60\n");
  auto playing = openPlayer("repeatAll", "", audioCd);
  PlayCDDAData& player = *playing;
  ASSERT_EQ(player.play(at(kTrack1 + 5)), 0);
  ASSERT_TRUE(test::waitForAudio(capture, 2 * 2352));
  player.stop();
  EXPECT_TRUE(startsWith(audio(), expectedAudio({{kTrack1, kTrack1 + 1}})));

  const uint32_t from = kTrack4 + 300;
  ASSERT_EQ(player.play(at(from)), 0);
  const auto expected = expectedAudio({{from, kDiscEnd - 1}, {kTrack1, kTrack1 + 30}});
  ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
  player.stop();
  EXPECT_TRUE(startsWith(audio(), expected));
}

TEST_F(PlayCDDADataTest, PlayOneGoesSilentAndHoldsTheLastFrame) {
  auto player = openPlayer("playOne");
  const uint32_t from = kTrack3 + 160;
  ASSERT_EQ(player->play(at(from)), 0);
  // 160 sectors at 4 to a buffer are exactly 40 buffers, so the silence after the track begins
  // with a new buffer.
  const auto expected = expectedAudio({{from, kTrack4 - 1}});
  // The host learns from the drive status that the track has ended.
  ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }));
  EXPECT_EQ(player->getPlayTime(), at(kTrack4 - 1));
  // Waiting for three more buffers shows that the device goes on running on silence and that the
  // position stays on the last frame meanwhile.
  ASSERT_TRUE(test::waitForAudio(capture, expected.size() + 3 * kBufferBytes));
  EXPECT_EQ(player->getPlayTime(), at(kTrack4 - 1));
  EXPECT_FALSE(player->isPlaying());
  const size_t device = player->deviceId();

  // Asking again for the same time plays the track again, on the same device.
  const size_t before = audio().size();
  // The same request is ignored while it is still playing; here the track has ended, so it must
  // start over.
  EXPECT_EQ(player->play(at(from)), 0);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->deviceId(), device);
  // Buffers filled before the request may still be on their way to the file: wait for the
  // restarted track itself rather than for a count of buffers.
  const auto again = expectedAudio({{from, from}});
  ASSERT_TRUE(test::waitUntil([&] {
    const auto now = audio();
    return now.size() > before &&
           std::search(now.begin() + static_cast<std::ptrdiff_t>(before), now.end(), again.begin(), again.end()) !=
               now.end();
  }));
  player->stop();

  const auto captured = audio();
  EXPECT_TRUE(startsWith(captured, expected));
  const auto rest = std::vector<uint8_t>(captured.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                         captured.end());
  // rest begins right after the first run of the track, so it holds the silence, the restart and
  // whatever was played until stop.
  ASSERT_GE(rest.size(), 3 * kBufferBytes);
  // Only silence until the second request, then the track from its first frame again.
  const auto restart = std::search(rest.begin(), rest.end(), again.begin(), again.end());
  // One sector is enough to find the restart, because its bytes are unique to its frame.
  ASSERT_NE(restart, rest.end());
  EXPECT_GE(static_cast<size_t>(restart - rest.begin()), 3 * kBufferBytes);
  EXPECT_TRUE(std::all_of(rest.begin(), restart, [](uint8_t b) { return b == 0; }));
}

TEST_F(PlayCDDADataTest, SecondPlayOfTheSameTimeDoesNotRestart) {
  auto player = openPlayer("repeatAll");
  const uint32_t from = kTrack2 + 160;
  ASSERT_EQ(player->play(at(from)), 0);
  ASSERT_TRUE(test::waitForAudio(capture, 8 * kBufferBytes));
  // A restart would put frame 330 after the eighth buffer or later and break the unbroken run from
  // 330 to 489 that is compared below.
  EXPECT_EQ(player->play(at(from)), 0);
  const auto expected = expectedAudio({{from, from + 40 * 4 - 1}});  // 40 buffers, all of them track 2
  ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
  player->stop();
  EXPECT_TRUE(startsWith(audio(), expected));
}

TEST_F(PlayCDDADataTest, PlayWhilePlayingMovesWithoutReopeningTheDevice) {
  auto player = openPlayer("repeatAll");
  ASSERT_EQ(player->play(at(kTrack2)), 0);
  ASSERT_TRUE(test::waitForAudio(capture, 8 * kBufferBytes));
  const auto device = player->deviceId();
  const uint32_t to = kTrack4 + 160;
  ASSERT_EQ(player->play(at(to)), 0);
  EXPECT_EQ(player->deviceId(), device);
  // Read after the move was requested, so it bounds how much of the first run can be in the file.
  const size_t seen = audio().size();
  ASSERT_TRUE(test::waitForAudio(capture, seen + 12 * kBufferBytes));
  player->stop();

  // The capture file is written from its start again whenever a device opens, so the
  // first run being there shows the device stayed open.
  const auto captured = audio();
  // Much longer than what is played before the move. Where the capture first departs from it is
  // the place of the switch, and the comparison stops at the shorter of the two.
  const auto before = expectedAudio({{kTrack2, kTrack4 - 1}});
  const auto mismatch = std::mismatch(before.begin(), before.end(), captured.begin(),
                                      captured.begin() + static_cast<std::ptrdiff_t>(std::min(before.size(), captured.size())));
  // A move takes effect with the next buffer the device asks for.
  const size_t switchAt = static_cast<size_t>(mismatch.first - before.begin()) / kBufferBytes * kBufferBytes;
  // The eight buffers awaited before the move must hold the first run. At the other end one buffer
  // beyond seen is allowed, as it may have been filled before the move but not yet written.
  EXPECT_GE(switchAt, 8 * kBufferBytes);
  EXPECT_LE(switchAt, seen + kBufferBytes);
  const std::vector<uint8_t> after(captured.begin() + static_cast<std::ptrdiff_t>(switchAt), captured.end());
  const auto expectedAfter = expectedAudio({{to, kDiscEnd - 1}, {kTrack2, kTrack2 + 60}});
  // How much is captured before stop varies from run to run, so the expectation is cut to the
  // length of the capture.
  const std::vector<uint8_t> afterPrefix(
      expectedAfter.begin(), expectedAfter.begin() + static_cast<std::ptrdiff_t>(std::min(expectedAfter.size(), after.size())));
  // Keeps the shortened comparison from passing on next to nothing.
  EXPECT_GE(after.size(), 8 * kBufferBytes);
  EXPECT_TRUE(startsWith(after, afterPrefix));
}

TEST_F(PlayCDDADataTest, StopClosesTheDeviceAndPlayOpensItAgain) {
  auto player = openPlayer("repeatAll");
  EXPECT_EQ(player->stop(), 0) << "stop while idle";
  ASSERT_EQ(player->play(at(kTrack2)), 0);
  ASSERT_TRUE(test::waitForAudio(capture, 4 * kBufferBytes));
  EXPECT_EQ(player->stop(), 0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->deviceId(), 0u);
  const size_t size = fileSize(capture);
  // At 1 ms between buffers, a device left open would add to the file well within this time.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fileSize(capture), size) << "nothing is played after stop";
  const CDTime held = player->getPlayTime();
  // Four captured buffers are 16 sectors, 170 to 185, so the held position is at least 185.
  EXPECT_GE(held.getAbsoluteFrame(), kTrack2 + 15);
  EXPECT_LT(held.getAbsoluteFrame(), kTrack3);
  EXPECT_EQ(player->stop(), 0);

  ASSERT_EQ(player->play(at(kTrack3)), 0);
  EXPECT_TRUE(player->isPlaying());
  ASSERT_TRUE(test::waitForAudio(capture, 2 * kBufferBytes));
  player->stop();
  // The two buffers awaited are 8 sectors, 490 to 497. They stand at the head of the file because
  // the new device began it again.
  EXPECT_TRUE(startsWith(audio(), expectedAudio({{kTrack3, kTrack3 + 7}})));
}

// Once the host plays CD audio itself the device is given back (a sound device may take one
// client only): none is opened for a play after that, one open is closed, and the play goes
// on for the drive status, its position held.
TEST_F(PlayCDDADataTest, MutedOutputGivesTheDeviceBackAndHoldsThePosition) {
  const uint32_t from = kTrack2 + 160;
  {
    auto player = openPlayer("playOne");
    player->muteOutput();
    ASSERT_EQ(player->play(at(from)), 0);
    EXPECT_EQ(player->deviceId(), 0u);
    EXPECT_TRUE(player->isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(player->getPlayTime(), at(from));
    EXPECT_EQ(player->deviceId(), 0u);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(fileSize(capture), 0u) << "a device was opened";
  }
  {
    ::setenv("SDL_DISKAUDIODELAY", "5", 1);
    auto player = openPlayer("playOne");
    ASSERT_EQ(player->play(at(from)), 0);
    EXPECT_NE(player->deviceId(), 0u);
    ASSERT_TRUE(test::waitForAudio(capture, 4 * kBufferBytes));
    player->muteOutput();
    EXPECT_EQ(player->deviceId(), 0u);
    const size_t played = fileSize(capture);
    const CDTime heldAt = player->getPlayTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fileSize(capture), played) << "the device still runs";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->getPlayTime(), heldAt);
    player->stop();
    const auto region = expectedAudio({{from, kTrack3 - 1}});
    const auto captured = audio();
    EXPECT_TRUE(startsWith(region, std::vector<uint8_t>(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(
                                                                                               std::min(captured.size(), region.size())))));
  }
}

// SDL's audio starts only once the player is to sound, never for a disc nobody plays nor where
// the host plays CD audio itself, and stops once, when the disc's player goes. A play that
// awaits the host opens no device until the host has shown that it leaves the sound to the
// player (a call half a second after the play, or no call at all for five seconds).
int audioStarts = 0;
int audioStops = 0;
const SdlLibrary* realSdl = nullptr;
int countedInit(uint32_t flags) {
  ++audioStarts;
  return realSdl->InitSubSystem(flags);
}
void countedQuit(uint32_t flags) {
  ++audioStops;
  realSdl->QuitSubSystem(flags);
}

TEST_F(PlayCDDADataTest, AudioStartsOnlyOnceThePlayerIsToSound) {
  realSdl = loadSdl(nullptr);
  ASSERT_NE(realSdl, nullptr);
  SdlLibrary counted = *realSdl;
  counted.InitSubSystem = countedInit;
  counted.QuitSubSystem = countedQuit;
  opened = Disc::open(disc.cue(), DriveSettings{});
  const auto fresh = [&] {
    std::remove(capture.c_str());
    audioStarts = audioStops = 0;
    auto player = std::make_unique<PlayCDDAData>(*opened, "", "repeatAll", &counted);
    player->open();
    player->awaitHost();
    return player;
  };
  {
    SCOPED_TRACE("opened and closed, never played");
    fresh().reset();
    EXPECT_EQ(audioStarts, 0);
    EXPECT_EQ(audioStops, 0);
  }
  {
    SCOPED_TRACE("a host that reads CD audio itself");
    auto player = fresh();
    ASSERT_EQ(player->play(at(kTrack2)), 0);
    EXPECT_EQ(player->deviceId(), 0u);
    player->muteOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->stop(), 0);
    ASSERT_EQ(player->play(at(kTrack3)), 0);
    EXPECT_TRUE(player->isPlaying());
    player.reset();
    EXPECT_EQ(audioStarts, 0);
    EXPECT_EQ(fileSize(capture), 0u) << "a device was opened";
  }
  {
    SCOPED_TRACE("a host that asks the drive status");
    auto player = fresh();
    ASSERT_EQ(player->play(at(kTrack2)), 0);
    EXPECT_TRUE(player->isPlaying());  // too soon to tell
    EXPECT_EQ(player->deviceId(), 0u);
    EXPECT_EQ(audioStarts, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NE(player->deviceId(), 0u);
    EXPECT_EQ(audioStarts, 1);
    ASSERT_TRUE(test::waitForAudio(capture, kBufferBytes));
    EXPECT_TRUE(startsWith(audio(), expectedAudio({{kTrack2, kTrack2 + 3}})));
    EXPECT_EQ(player->stop(), 0);
    ASSERT_EQ(player->play(at(kTrack3)), 0);
    EXPECT_NE(player->deviceId(), 0u);  // decided for the disc
    player.reset();
    EXPECT_EQ(audioStarts, 1);
    EXPECT_EQ(audioStops, 1);
  }
  {
    SCOPED_TRACE("a host that calls nothing after the play");
    auto player = fresh();
    ASSERT_EQ(player->play(at(kTrack2)), 0);
    ASSERT_TRUE(test::waitUntil([&] { return fileSize(capture) > 0; }, 8.0)) << "no sound after five quiet seconds";
    EXPECT_EQ(audioStarts, 1);
    player.reset();
    EXPECT_EQ(audioStops, 1);
  }
}

TEST_F(PlayCDDADataTest, ImageEndingInAPartialSectorIsPlayedUpToItsLastByte) {
  // The image holds 100 frames of the last track and 1000 bytes of the next: the disc ends
  // with that partial sector, the rest of it zeros.
  const uint32_t kept = 100;
  const off_t size = off_t{kTrack4 - kTrack1 + kept} * 2352 + 1000;
  ASSERT_EQ(::truncate(disc.bin().c_str(), size), 0);
  auto tail = test::sectorOf(kTrack4 + kept);
  std::fill(tail.begin() + 1000, tail.end(), 0);
  auto track4 = expectedAudio({{kTrack4, kTrack4 + kept - 1}});
  track4.insert(track4.end(), tail.begin(), tail.end());

  {
    SCOPED_TRACE("playOne: silence after the last byte, the position on the partial sector");
    auto player = openPlayer("playOne");
    ASSERT_EQ(player->play(at(kTrack4)), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }));
    EXPECT_EQ(player->getPlayTime(), at(kTrack4 + kept));
    ASSERT_TRUE(test::waitForAudio(capture, track4.size() + kBufferBytes));
    player->stop();
    const auto captured = audio();
    EXPECT_TRUE(startsWith(captured, track4));
    EXPECT_TRUE(allZero(captured, track4.size()));
  }
  {
    SCOPED_TRACE("repeatAll: on to track 2");
    auto player = openPlayer("repeatAll");
    ASSERT_EQ(player->play(at(kTrack4)), 0);
    auto expected = track4;
    const auto track2 = expectedAudio({{kTrack2, kTrack2 + 20}});
    expected.insert(expected.end(), track2.begin(), track2.end());
    ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
    EXPECT_TRUE(player->isPlaying());
    player->stop();
    EXPECT_TRUE(startsWith(audio(), expected));
  }
  {
    SCOPED_TRACE("repeatOne from a frame the image does not hold: silence");
    auto player = openPlayer("repeatOne");
    ASSERT_EQ(player->play(at(kTrack4 + 160)), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }));
    ASSERT_TRUE(test::waitUntil([&] { return fileSize(capture) >= 2 * kBufferBytes; }));
    EXPECT_EQ(player->getPlayTime(), at(kTrack4 + 160));
    player->stop();
    EXPECT_TRUE(audio().empty());
  }
  EXPECT_TRUE(headlessDialogs()->log.empty()) << "no error may be raised on the audio thread";
}

// Sectors the player cannot read (the disk fails from track 4's thirteenth frame on, where a
// block of 32 sectors begins) play as silence, as they do where the host plays CD audio
// itself; playing goes on through them, and each damaged block is one line, the first time
// it fails.
TEST_F(PlayCDDADataTest, UnreadableSectorsPlayAsSilenceAndPlayingGoesOn) {
  constexpr uint32_t kGood = 12;
  static_assert((kTrack4 + kGood - kTrack1) % 32 == 0, "the fault starts a block");
  constexpr uint32_t kPlayedOn = 70;
  auto player = openPlayer("playOne");
  test::ReadFaultScope fault(disc.bin(), uint64_t{kTrack4 + kGood - kTrack1} * 2352, EIO);
  testing::internal::CaptureStderr();
  ASSERT_EQ(player->play(at(kTrack4)), 0);
  const bool movedOn = test::waitUntil([&] { return at(kTrack4 + kGood + kPlayedOn) <= player->getPlayTime(); });
  const bool stillPlaying = player->isPlaying();
  player->stop();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(movedOn) << "the position stopped at " << player->getPlayTime();
  EXPECT_TRUE(stillPlaying);

  const auto sound = expectedAudio({{kTrack4, kTrack4 + kGood - 1}});
  const auto captured = audio();
  EXPECT_TRUE(startsWith(captured, sound));
  EXPECT_TRUE(allZero(captured, sound.size()));
  EXPECT_GE(captured.size(), sound.size() + kPlayedOn * 2352 / 2) << "no silence played after the good sectors";

  // The damaged sectors played lie in blocks of 32 sectors: a line for each, once (SDL's disk
  // driver writes lines of its own).
  const uint32_t played = player->getPlayTime().getAbsoluteFrame() - (kTrack4 + kGood) + 1;
  std::istringstream lines(said);
  std::set<std::string> seen;
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("KestrumCDR: ", 0) != 0) continue;
    EXPECT_EQ(line.rfind("KestrumCDR: Cannot read the disc at ", 0), 0u) << line;
    EXPECT_NE(line.find("(track 4): Cannot read file: " + disc.bin()), std::string::npos) << line;
    seen.insert(line);
    ++count;
  }
  EXPECT_GE(count, 2u) << said;
  EXPECT_LE(count, played / 32 + 2) << said;
  EXPECT_EQ(seen.size(), count) << said;
}

TEST_F(PlayCDDADataTest, DiagnosticLines) {
  ::testing::internal::CaptureStdout();
  {
    // The inner scope ends the player before the captured output is fetched, so the stop line it
    // prints on destruction is part of the text.
    auto player = openPlayer("repeatAll");
    ASSERT_EQ(player->play(at(kTrack3 + 112)), 0);
  }  // destroyed while playing
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The times count the lead-in: 00:08:02 is 8 x 75 + 2 = 602, and 602 x 2352 = 1415904. Being 112
  // frames into track 3, the request moves to its start, 490 or 00:06:40.
  const std::string expected =
      "PlayCDDAData::PlayCDDAData\n"
      "PlayCDDAData::openFile(" + disc.cue() + ")\n"
      "PlayCDDAData::play\n"
      "Requested time:\n"
      "MSF: 00:08:02\n"
      "Absolute byte: 1415904\n"
      "Absolute frame: 602\n"
      "Adjusted time:\n"
      "MSF: 00:06:40\n"
      "Absolute byte: 1152480\n"
      "Absolute frame: 490\n"
      "(2352) (2352)\n"
      "PlayCDDAData::stop\n";
  EXPECT_EQ(out, expected);
}

// Where SDL's audio cannot start, the play that is to sound fails with a line, and the notice
// tells the person once; the disc itself was opened without a word.
TEST_F(PlayCDDADataTest, AudioThatCannotStartFailsThePlayAndTellsTheUserOnce) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  opened = Disc::open(disc.cue(), DriveSettings{});
  PlayerUnavailableNotice notice;
  PlayCDDAData player(*opened, "", "repeatAll", nullptr, &notice);
  player.open();
  EXPECT_TRUE(headlessDialogs()->log.empty());
  for (int play = 0; play < 2; ++play) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player.play(at(kTrack2)), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Couldn't open audio: SDL_Init: ", 0), 0u) << err;
    EXPECT_FALSE(player.isPlaying());
  }
  ASSERT_EQ(headlessDialogs()->log.size(), 1u);
  EXPECT_NE(headlessDialogs()->log.front().find("SDL_Init: "), std::string::npos);
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST_F(PlayCDDADataTest, DeviceThatCannotOpenFailsThePlayUntilItCan) {
  ::setenv("SDL_DISKAUDIOFILE", disc.dir().file("missing/out.raw").c_str(), 1);
  // Opening the image succeeds, because the device and its capture file are opened only by play.
  // The folder named above does not exist, so that is where it fails.
  auto player = openPlayer("repeatAll");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(player->play(at(kTrack2)), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Couldn't open audio: ", 0), 0u) << err;
  EXPECT_FALSE(player->isPlaying());

  ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
  // The same player must recover without another openFile, so the failed attempt may not leave it
  // unusable.
  ASSERT_EQ(player->play(at(kTrack2)), 0);
  EXPECT_TRUE(player->isPlaying());
  ASSERT_TRUE(test::waitForAudio(capture, kBufferBytes));
  player->stop();
  EXPECT_TRUE(startsWith(audio(), expectedAudio({{kTrack2, kTrack2 + 3}})));
}

TEST_F(PlayCDDADataTest, RefusesToPlayWithoutAnImageOrAudioTracks) {
  opened = Disc::open(disc.cue(), DriveSettings{});
  PlayCDDAData unopened(*opened, "", "repeatAll");
  EXPECT_EQ(unopened.play(at(kTrack2)), -1);

  const std::string dataOnly = sheet("data.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  auto player = openPlayer("repeatAll", "", dataOnly);
  EXPECT_EQ(player->play(at(kTrack1)), -1);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->stop(), 0);
}

}  // namespace
}  // namespace kestrum
