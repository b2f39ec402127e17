// The audio callback runs against a deadline: it must not allocate. This program counts
// every operator new made on the calling thread while the callback runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AudioDisc.h"
#include "audio/PlayCDDAData.h"
#include "audio/SdlLibrary.h"
#include "image/TrackTool.h"
#include "image/UncompressedFileInterface.h"
#include "support/HeadlessScope.h"

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
// Out of line, so that the compiler does not pair this free with the operator new below.
__attribute__((noinline)) void release(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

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
    Settings::values["repeat"] = c.repeat;
    Settings::values["volume"] = c.volume;
    PlayCDDAData player(disc.tracks());
    player.openFile(disc.cue());
    ASSERT_EQ(player.play(CDTime::fromFrames(c.from)), 0);
    const SdlLibrary* sdl = loadSdl();
    ASSERT_NE(sdl, nullptr);
    // With the device locked, SDL's own thread waits and this one plays the callback's part.
    sdl->LockAudioDevice(player.deviceId());
    std::vector<uint8_t> buffer(test::kBufferBytes);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 400; ++i) {  // 1600 sectors: every window load and several region ends
      PlayCDDAData::audioCallback(&player, buffer.data(), static_cast<int>(buffer.size()));
    }
    counting = false;
    sdl->UnlockAudioDevice(player.deviceId());
    EXPECT_EQ(allocations.load(), 0);
    player.stop();
  }
  EXPECT_TRUE(headlessDialogs()->log.empty());
  test::clearSettings();
}

TEST(AudioCallback, DoesNotAllocateOnCompressedTracks) {
  // The player's reader decodes ahead on its worker: the callback only waits, at most.
  test::clearSettings();
  test::cleanDialogs();
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::AudioDisc disc;
  Settings::values["repeat"] = "repeatAll";
  Settings::values["volume"] = "50";
  for (const char* format : {".ez", ".ebz", ".elzma", ".secm", ".elzo"}) {
    SCOPED_TRACE(format);
    auto source = std::make_unique<UncompressedFileInterface>();
    source->openFile(disc.bin());
    const std::string data = disc.bin() + format;
    ASSERT_EQ(compressTrack(std::move(source), makeCompressedReader(format), data, data + ".index").status,
              TrackToolStatus::done);
    test::cleanDialogs();  // the tool's "Done"
    PlayCDDAData player(disc.tracks());
    player.openFile(data);
    ASSERT_EQ(player.play(CDTime::fromFrames(test::kTrack2)), 0);
    const SdlLibrary* sdl = loadSdl();
    ASSERT_NE(sdl, nullptr);
    sdl->LockAudioDevice(player.deviceId());
    std::vector<uint8_t> buffer(test::kBufferBytes);
    allocations = 0;
    counting = true;
    for (int i = 0; i < 400; ++i) {  // 1600 sectors: every block of the disc, and round again
      PlayCDDAData::audioCallback(&player, buffer.data(), static_cast<int>(buffer.size()));
    }
    counting = false;
    sdl->UnlockAudioDevice(player.deviceId());
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_TRUE(headlessDialogs()->log.empty());
  }
  test::clearSettings();
}

}  // namespace
}  // namespace kestrum
