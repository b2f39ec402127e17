// The audio callback runs against a deadline: it must not allocate. This program counts
// every operator new made on the calling thread while the callback runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AudioDisc.h"
#include "audio/PlayCDDAData.h"
#include "audio/SdlLibrary.h"
#include "drive/Disc.h"
#include "tool/TrackTool.h"
#include "support/HeadlessScope.h"
#include "support/CountedAllocations.h"

namespace kestrum {
namespace {

TEST(AudioCallback, NeitherAllocatesNorThrowsAcrossWindowsRegionEndsAndErrors) {
  test::clearSettings();
  test::cleanDialogs();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::AudioDisc disc;
  const struct {
    const char* repeat;
    const char* volume;
    uint32_t from;
  } cases[] = {{"repeatAll", "", test::kTrack3 + 160},
               {"repeatAll", "50", test::kTrack2},
               {"repeatOne", "", test::kTrack4 + 100},
               {"playOne", "", test::kTrack2},
               {"playOne", "", test::kDiscEnd + 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.repeat) + " at volume \"" + c.volume + "\"");
    std::unique_ptr<Disc> opened = Disc::open(disc.cue(), DriveSettings{});
    PlayCDDAData player(*opened, c.volume, c.repeat);
    player.open();
    ASSERT_EQ(player.play(CDTime::fromFrames(c.from)), 0);
    const SdlLibrary* sdl = loadSdl();
    ASSERT_NE(sdl, nullptr);
    // With the device locked, SDL's own thread waits and this one plays the callback's part.
    sdl->LockAudioDevice(player.deviceId());
    std::vector<uint8_t> buffer(test::kBufferBytes);
    test::CountedAllocations counted;
    for (int i = 0; i < 400; ++i) {  // 1600 sectors: every window load and several region ends
      PlayCDDAData::audioCallback(&player, buffer.data(), static_cast<int>(buffer.size()));
    }
    const long allocations = counted.stop();
    sdl->UnlockAudioDevice(player.deviceId());
    EXPECT_EQ(allocations, 0);
    player.stop();
  }
  EXPECT_TRUE(headlessDialogs()->log.empty());
  test::clearSettings();
}

TEST(AudioCallback, DoesNotAllocateOnCompressedTracks) {
  // The drive decodes ahead on its own thread: the callback only waits, at most.
  test::clearSettings();
  test::cleanDialogs();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::AudioDisc disc;
  for (const char* format : {".ez", ".ebz", ".elzma", ".secm", ".elzo"}) {
    SCOPED_TRACE(format);
    const std::string data = disc.bin() + format;
    ASSERT_EQ(compressTrack(std::make_unique<RawFileSource>(disc.bin()), *findCompressedFormat(format), data, data + ".index").status,
              TrackToolStatus::done);
    test::cleanDialogs();  // the tool's "Done"
    std::unique_ptr<Disc> opened = Disc::open(data, DriveSettings{});
    PlayCDDAData player(*opened, "50", "repeatAll");
    player.open();
    ASSERT_EQ(player.play(CDTime::fromFrames(test::kTrack2)), 0);
    const SdlLibrary* sdl = loadSdl();
    ASSERT_NE(sdl, nullptr);
    sdl->LockAudioDevice(player.deviceId());
    std::vector<uint8_t> buffer(test::kBufferBytes);
    test::CountedAllocations counted;
    for (int i = 0; i < 400; ++i) {  // 1600 sectors: every block of the disc, and round again
      PlayCDDAData::audioCallback(&player, buffer.data(), static_cast<int>(buffer.size()));
    }
    const long allocations = counted.stop();
    sdl->UnlockAudioDevice(player.deviceId());
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_TRUE(headlessDialogs()->log.empty());
  }
  test::clearSettings();
}

}  // namespace
}  // namespace kestrum
