// The player chosen at open: a disc with audio tracks opens even where the plug-in cannot play
// sound, and the user is told why once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/AudioDisc.h"
#include "audio/NoCDDAData.h"
#include "audio/PlayCDDAData.h"
#include "audio/UnavailableCDDAData.h"
#include "audio/makeCDDAData.h"
#include "drive/Disc.h"
#include "support/HeadlessScope.h"

namespace kestrum {
namespace {

// Opens the same disc through makeCDDAData with an SDL loader that fails, the real one, and one
// that counts its calls, then identifies the returned player by dynamic_cast. The fixture supplies
// a new disc and an untold notice to each test and clears settings and dialogs first, so the
// dialog log holds just what that test caused. The counter sits at namespace scope because the
// loader is a plain function without state of its own.
int loaderCalls = 0;
const SdlLibrary* countingLoader(std::string* whyNot) {
  ++loaderCalls;
  return loadSdl(whyNot);
}

class MakeCDDAData : public ::testing::Test {
 protected:
  void SetUp() override {
    test::clearSettings();
    test::cleanDialogs();
    test::useDiskDriver(disc.dir().file("captured.raw"));
  }
  // The environment belongs to the process and outlives the fixture, so a driver name set here
  // would still be there for later tests.
  void TearDown() override { ::unsetenv("SDL_AUDIODRIVER"); }

  test::AudioDisc disc;
  std::unique_ptr<Disc> opened = Disc::open(disc.cue(), DriveSettings{});
  PlayerUnavailableNotice notice;
};

TEST_F(MakeCDDAData, WithoutSdl2TheDiscGetsAPlayerThatRefusesToPlayAndTheUserIsToldOnce) {
  auto& log = headlessDialogs()->log;
  for (int open = 0; open < 3; ++open) {
    auto player = makeCDDAData(*opened, "", "", test::loadMissingSdl, notice);
    ASSERT_NE(dynamic_cast<UnavailableCDDAData*>(player.get()), nullptr);
    EXPECT_EQ(player->play(CDTime::fromFrames(test::kTrack2)), -1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->stop(), 0);
  }
  ASSERT_EQ(log.size(), 1u);
  // The system's own reason, naming the library it looked for.
  EXPECT_EQ(log[0].rfind("message: The plug-in cannot play CD audio itself: SDL2 cannot be loaded: ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("libSDL2-kestrum-absent.so.0"), std::string::npos) << log[0];
}

// Nothing is said at open, nor to a host that reads CD audio itself; a host that leaves the
// audio to the drive is told once its status query shows it (half a second after the play).
TEST_F(MakeCDDAData, TheMissingPlayerIsToldOnlyWhenAPlayGoesUnheard) {
  auto& log = headlessDialogs()->log;
  auto quiet = [](CDDAData& player) {
    for (int i = 0; i < 8; ++i) {
      player.isPlaying();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  {
    auto player = makeCDDAData(*opened, "", "", test::loadMissingSdl, notice);
    auto& none = dynamic_cast<UnavailableCDDAData&>(*player);
    none.awaitHost();
    EXPECT_TRUE(log.empty()) << "said at open";
    none.hostPlays();
    EXPECT_EQ(player->play(CDTime::fromFrames(test::kTrack2)), -1);
    quiet(*player);
    EXPECT_TRUE(log.empty()) << "said to a host that sounds CD audio itself";
  }
  auto player = makeCDDAData(*opened, "", "", test::loadMissingSdl, notice);
  dynamic_cast<UnavailableCDDAData&>(*player).awaitHost();
  quiet(*player);
  EXPECT_TRUE(log.empty()) << "said before any play";
  EXPECT_EQ(player->play(CDTime::fromFrames(test::kTrack2)), -1);
  EXPECT_TRUE(log.empty()) << "said before the host showed it leaves the audio to the drive";
  quiet(*player);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("cannot play CD audio itself"), std::string::npos) << log[0];
}

// SDL's audio starts only once the player is to sound: where it cannot, the disc opens without a
// word and the first play says why, once.
TEST_F(MakeCDDAData, Sdl2WhoseAudioCannotStartFailsThePlayAndTellsTheUserOnce) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  for (int open = 0; open < 2; ++open) {
    auto player = makeCDDAData(*opened, "", "", loadSdl, notice);
    EXPECT_TRUE(headlessDialogs()->log.size() == static_cast<size_t>(open));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player->play(CDTime::fromFrames(test::kTrack2)), -1);
    ::testing::internal::GetCapturedStderr();
  }
  ASSERT_EQ(headlessDialogs()->log.size(), 1u);
  EXPECT_NE(headlessDialogs()->log[0].find("SDL_Init: "), std::string::npos) << headlessDialogs()->log[0];
}

TEST_F(MakeCDDAData, WithSdl2TheDiscPlaysAndADiscWithoutAudioNeverLooksForIt) {
  auto player = makeCDDAData(*opened, "", "", countingLoader, notice);
  EXPECT_NE(dynamic_cast<PlayCDDAData*>(player.get()), nullptr);
  EXPECT_EQ(player->play(CDTime::fromFrames(test::kTrack2)), 0);
  EXPECT_EQ(player->stop(), 0);
  EXPECT_EQ(loaderCalls, 1);

  const std::string dataOnly = disc.dir().file("data.cue");
  test::writeFile(dataOnly, "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  std::unique_ptr<Disc> dataDisc = Disc::open(dataOnly, DriveSettings{});
  EXPECT_NE(dynamic_cast<NoCDDAData*>(makeCDDAData(*dataDisc, "", "", countingLoader, notice).get()), nullptr);
  EXPECT_EQ(loaderCalls, 1);
  EXPECT_FALSE(notice.told());
  EXPECT_TRUE(headlessDialogs()->log.empty());
}

}  // namespace
}  // namespace kestrum
