/*
 * Checks how volume and repeat texts become a player's gain and repeat mode, and how a player
 * without sound answers requests. The text cases run on NoCDDAData, which needs no disc or device.
 * The last test gives such texts to PlayCDDAData's constructor, which must read them by the same
 * rules.
 */
#include <gtest/gtest.h>

#include "audio/NoCDDAData.h"
#include "support/AudioDisc.h"
#include "audio/PlayCDDAData.h"
#include "drive/Disc.h"
#include "support/HeadlessScope.h"

namespace kestrum {
namespace {

// A leading number counts as a percentage and what follows it is ignored, so "75%" gives 0.75.
// Text without a number gives full gain, and out-of-range values are clamped.
TEST(CDDAData, VolumeTextGivesClampedGain) {
  const struct {
    const char* text;
    float gain;
  } cases[] = {
      {"50", 0.5f}, {"150", 1.0f}, {"-20", 0.0f}, {"0", 0.0f},  {"", 1.0f},     {"abc", 1.0f},
      {"75%", 0.75f}, {"  25", 0.25f}, {"12.5", 0.125f}, {"1e999", 1.0f}, {"-1e999", 0.0f},
  };
  for (const auto& c : cases) {
    NoCDDAData player;
    player.gain = 0.3f;  // every text must set it
    player.setVolume(c.text);
    EXPECT_FLOAT_EQ(player.gain, c.gain) << '"' << c.text << '"';
  }
}

TEST(CDDAData, RepeatTextIsMatchedExactly) {
  const struct {
    const char* text;
    RepeatMode mode;
  } cases[] = {
      {"playOne", playOne}, {"repeatOne", repeatOne}, {"repeatAll", repeatAll}, {"RepeatOne", repeatAll},
      {"playone", repeatAll}, {"", repeatAll},        {"repeatOne ", repeatAll},
  };
  for (const auto& c : cases) {
    NoCDDAData player;
    player.repeatMode = playOne;
    // Starting from repeatOne shows that an unknown text actively sets repeatAll rather than
    // leaving the mode alone.
    player.setRepeat("repeatOne");
    player.setRepeat(c.text);
    EXPECT_EQ(player.repeatMode, c.mode) << '"' << c.text << '"';
  }
  EXPECT_EQ(CDDAData::repeatAll, 2);
  EXPECT_EQ(CDDAData::repeatOne, 1);
  EXPECT_EQ(CDDAData::playOne, 0);
}

TEST(CDDAData, NoCDDADataRefusesEveryRequest) {
  NoCDDAData player;
  player.open();
  EXPECT_EQ(player.play(CDTime(0, 2, 0)), -1);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.stop(), -1);
  EXPECT_FALSE(player.getPlayTime().isSet());
}

TEST(CDDAData, PlayerStartsWithTheVolumeAndRepeatItIsGiven) {
  test::AudioDisc disc;
  std::unique_ptr<Disc> opened = Disc::open(disc.cue(), DriveSettings{});
  // Neither text is valid, as the repeat mode differs in case, so both defaults apply.
  PlayCDDAData a(*opened, "abc", "repeatone");
  EXPECT_FLOAT_EQ(a.gain, 1.0f);
  EXPECT_EQ(a.repeatMode, repeatAll);

  PlayCDDAData b(*opened, "40", "playOne");
  EXPECT_FLOAT_EQ(b.gain, 0.4f);
  EXPECT_EQ(b.repeatMode, playOne);
}

}  // namespace
}  // namespace kestrum
