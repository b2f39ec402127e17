// CD audio kept as audio files (FLAC and WAV) that a cue sheet names beside a .bin: the
// player, through SDL's disk driver, gives the device the samples of the disc, across the
// boundary between two files and from a jump into the middle of one.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/AudioDisc.h"
#include "audio/PlayCDDAData.h"
#include "drive/Disc.h"
#include "support/AudioFiles.h"
#include "support/HeadlessScope.h"

namespace kestrum {
namespace {

using test::expectedAudio;
using test::kDiscEnd;
using test::kTrack1;
using test::kTrack2;
using test::kTrack3;
using test::kTrack4;

// The disc's frames [first, end) as samples.
std::vector<int16_t> samplesOf(uint32_t first, uint32_t end) {
  std::vector<int16_t> samples;
  for (uint32_t f = first; f < end; ++f) {
    const std::vector<uint8_t> s = test::sectorOf(f);
    // Samples are stored low byte first, so the bytes 0x17 0xFC join to 0xFC17, which the cast
    // turns into -1001. Each step reads two bytes, so a sector must have an even size; 2352 bytes
    // give 1176 samples, or 588 stereo frames.
    for (size_t i = 0; i < s.size(); i += 2) samples.push_back(static_cast<int16_t>(s[i] | s[i + 1] << 8));
  }
  return samples;
}

TEST(AudioFilePlay, ThePlayerGivesTheDeviceTheSamplesOfTheDisc) {
  test::clearSettings();
  test::cleanDialogs();
  test::AudioDisc disc;
  const std::string capture = disc.dir().file("out.raw");
  test::useDiskDriver(capture);
  std::vector<uint8_t> data(test::sectorOf(kTrack1));
  // The .bin must end exactly where track 2 begins, because the tracks after it are placed by the
  // lengths of the files before them.
  for (uint32_t f = kTrack1 + 1; f < kTrack2; ++f) {
    const auto s = test::sectorOf(f);
    data.insert(data.end(), s.begin(), s.end());
  }
  test::writeFile(disc.dir().file("data.bin"), data);
  // The ranges are half-open, so each file stops at the frame where the next one starts and none
  // is lost or doubled. Both formats keep 16-bit samples exactly, which lets the capture be
  // compared byte for byte.
  test::writeAudioFile(disc.dir().file("t2.flac"), samplesOf(kTrack2, kTrack3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  test::writeAudioFile(disc.dir().file("t3.wav"), samplesOf(kTrack3, kTrack4), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  test::writeAudioFile(disc.dir().file("t4.flac"), samplesOf(kTrack4, kDiscEnd), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::string sheet = disc.dir().file("files.cue");
  // Each index counts from the start of its own file, hence zero throughout. A FLAC file is named
  // once as WAVE and once as FLAC, and both must open.
  test::writeFile(sheet,
                  "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                  "FILE \"t2.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                  "FILE \"t3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n"
                  "FILE \"t4.flac\" FLAC\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n");
  std::unique_ptr<Disc> opened = Disc::open(sheet, DriveSettings{});
  ASSERT_EQ(opened->tracks().size(), disc.tracks().size());
  for (size_t t = 0; t < disc.tracks().size(); ++t) EXPECT_EQ(opened->tracks()[t].start, disc.tracks()[t].start) << t;

  // The ranges heard include their last frame: the first case is 150 sectors of track 3 and 20 of
  // track 4. Both starts lie at least 150 frames, two seconds, from a track boundary, since a
  // nearer request would be moved to a track's start.
  const struct Case {
    const char* what;
    uint32_t from;
    test::Ranges heard;
  } cases[] = {
      {"across the boundary of the WAV and the FLAC file", kTrack4 - 150, {{kTrack4 - 150, kTrack4 + 19}}},
      {"from the middle of a FLAC file", kTrack2 + 161, {{kTrack2 + 161, kTrack2 + 200}}},
  };
  auto player = std::make_unique<PlayCDDAData>(*opened, "", "repeatAll");
  player->waitForLateRuns(true);  // the disk driver runs 53 times faster than time
  player->open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> expected = expectedAudio(c.heard);
    ASSERT_EQ(player->play(CDTime::fromFrames(c.from)), 0);
    ASSERT_TRUE(test::waitForAudio(capture, expected.size()));
    // Stopping closes the device, and the next play opens it again and rewrites the capture from
    // its start, so each case compares from byte 0.
    EXPECT_EQ(player->stop(), 0);
    const std::vector<uint8_t> heard = test::capturedAudio(capture);
    // The device plays on until the stop, so extra bytes are fine; fewer would make std::mismatch
    // read past the end of the capture.
    ASSERT_GE(heard.size(), expected.size());
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), heard.begin());
    EXPECT_EQ(mismatch.first, expected.end()) << "differs at byte " << (mismatch.first - expected.begin());
  }
  player.reset();
  test::clearSettings();
}

}  // namespace
}  // namespace kestrum
