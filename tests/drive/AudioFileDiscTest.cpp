// A Redump-style disc (a data track and three audio tracks, each track a file of its own, the
// audio tracks with their two-second pregaps) whose audio tracks are kept as audio files:
// through the Disc every sector is the raw disc's, read forward, backward and across the track
// boundaries, with WAV and FLAC files, with a sheet that mixes them with .bin files, and with
// lossy files (then the decoder's samples, at exactly their sectors).
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "support/AudioFiles.h"
#include "support/Fixtures.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Frames of each audio track, its pregap included; track 3 ends 100 frames into its last
// sector (the raw track padded with silence, as a reader of the audio file serves it).
const uint32_t kAudioFrames[] = {300 * 588, 217 * 588 + 100, 260 * 588};
constexpr uint32_t kDataSectors = 400;

struct TrackFile {
  const char* name;  // the file the sheet names
  const char* type;  // its FILE type
  int format;        // libsndfile format to write it in; 0: the raw track
};

std::string sheetOf(const std::vector<TrackFile>& audio) {
  std::string text = "FILE \"disc (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  for (size_t i = 0; i < audio.size(); ++i) {
    text += std::string("FILE \"") + audio[i].name + "\" " + audio[i].type + "\n  TRACK 0" + std::to_string(i + 2) +
            " AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n";
  }
  return text;
}

// The disc in its folder: the raw tracks, and sheets over other files of the same tracks.
class RedumpStyleDisc {
 public:
  RedumpStyleDisc() {
    const std::vector<uint8_t> data = patternImage(kDataSectors);
    writeFile(dir.file("disc (Track 1).bin"), data);
    raw = data;
    std::vector<TrackFile> rawFiles;
    for (uint32_t t = 0; t < 3; ++t) {
      samples.push_back(musicLikeSamples(kAudioFrames[t], t + 1));
      // Two seconds of near silence before the music, as a pregap holds.
      for (size_t i = 0; i < size_t{150} * 588 * 2; ++i) samples[t][i] = static_cast<int16_t>(samples[t][i] / 64);
      const std::vector<uint8_t> bytes = cdAudioBytes(samples[t]);
      rawNames.push_back("disc (Track " + std::to_string(t + 2) + ").bin");
      writeFile(dir.file(rawNames.back()), bytes);
      raw.insert(raw.end(), bytes.begin(), bytes.end());
    }
    rawFiles = {{rawNames[0].c_str(), "BINARY", 0}, {rawNames[1].c_str(), "BINARY", 0}, {rawNames[2].c_str(), "BINARY", 0}};
    writeFile(rawSheet(), sheetOf(rawFiles));
  }
  std::string rawSheet() const { return dir.file("disc.cue"); }

  // A sheet over the audio tracks as these files; returns the sheet and what its disc holds.
  std::string sheetWith(const std::string& sheetName, const std::vector<TrackFile>& audio,
                        std::vector<uint8_t>& holds) {
    holds.assign(raw.begin(), raw.begin() + size_t{kDataSectors} * kSectorSize);
    for (size_t t = 0; t < audio.size(); ++t) {
      const std::string path = dir.file(audio[t].name);
      if (audio[t].format == 0) {
        writeFile(path, readFile(dir.file(rawNames[t])));
      } else {
        writeAudioFile(path, samples[t], audio[t].format);
      }
      const std::vector<uint8_t> bytes = audio[t].format == 0 ? readFile(path) : cdAudioBytes(decodeAudioFile(path));
      holds.insert(holds.end(), bytes.begin(), bytes.end());
    }
    writeFile(dir.file(sheetName), sheetOf(audio));
    return dir.file(sheetName);
  }

  TempDir dir;
  std::vector<std::vector<int16_t>> samples;
  std::vector<std::string> rawNames;
  std::vector<uint8_t> raw;  // the whole raw disc from 00:02:00 on
};

std::vector<uint8_t> discSector(Disc& disc, uint32_t sector, Drive::Reader reader = Drive::Reader::host) {
  std::vector<uint8_t> out(kSectorSize);
  disc.read(CDTime::fromFrames(kLeadInFrames + sector), out.data(), reader);
  return out;
}

// The first sector (from 00:02:00) the disc reads otherwise than holds, or -1: every sector
// forward, every sector backward, then around each track's start in both directions, by the
// host's and the player's reader.
int64_t firstWrongSector(Disc& disc, const std::vector<uint8_t>& holds) {
  const uint32_t sectors = static_cast<uint32_t>(holds.size() / kSectorSize);
  const auto wrong = [&](uint32_t s, Drive::Reader reader) {
    return std::memcmp(discSector(disc, s, reader).data(), holds.data() + size_t{s} * kSectorSize, kSectorSize) != 0;
  };
  for (uint32_t s = 0; s < sectors; ++s) {
    if (wrong(s, Drive::Reader::host)) return s;
  }
  for (uint32_t s = sectors; s-- > 0;) {
    if (wrong(s, Drive::Reader::player)) return s;
  }
  for (size_t t = 2; t < disc.tracks().size(); ++t) {
    const uint32_t start = disc.tracks()[t].start.getAbsoluteFrame() - kLeadInFrames;
    for (uint32_t s : {start - 1, start, start + 1, start - 151, start - 150, start - 149, start, start - 1}) {
      if (wrong(s, Drive::Reader::host) || wrong(s, Drive::Reader::player)) return s;
    }
  }
  return -1;
}

std::string trackList(const Disc& disc) {
  std::string text;
  for (const Track& t : disc.tracks()) {
    text += std::to_string(t.number) + (t.audio ? " audio " : " data ") + t.start.msfText() + " " +
            (t.index0.isSet() ? t.index0.msfText() : "-") + " " + t.length.msfText() + "\n";
  }
  return text;
}

}  // namespace

TEST(AudioFileDisc, ReadsAsTheRawDiscWithItsAudioTracksAsAudioFiles) {
  RedumpStyleDisc disc;
  const std::unique_ptr<Disc> raw = Disc::open(disc.rawSheet(), DriveSettings{});
  ASSERT_EQ(firstWrongSector(*raw, disc.raw), -1);
  constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  const struct Case {
    const char* what;
    std::vector<TrackFile> audio;
    bool lossless;
  } cases[] = {
      {"wav", {{"t2.wav", "WAVE", kWav}, {"t3.wav", "WAVE", kWav}, {"t4.wav", "WAVE", kWav}}, true},
      {"flac", {{"t2.flac", "WAVE", kFlac}, {"t3.flac", "FLAC", kFlac}, {"t4.flac", "WAVE", kFlac}}, true},
      // Types in any letter case, a .bin among the audio files, and a file named .wav that the
      // sheet calls BINARY, which holds raw sectors.
      {"mixed", {{"m2.flac", "flac", kFlac}, {"m3.bin", "BINARY", 0}, {"m4.wav", "Binary", 0}}, true},
      {"wav and flac", {{"w2.wav", "WAVE", kWav}, {"w3.flac", "FLAC", kFlac},
                        {"w4.wav", "WAVE", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16}}, true},
      {"aiff", {{"a2.aiff", "AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"a3.wav", "wave", kWav},
                {"a4.aif", "AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}}, true},
      {"ogg vorbis", {{"v2.ogg", "OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS}, {"v3.ogg", "VORBIS", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                      {"v4.ogg", "WAVE", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}, false},
      {"mp3", {{"p2.mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, {"p3.mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
               {"p4.flac", "FLAC", kFlac}}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> holds;
    const std::string sheet = disc.sheetWith(std::string(c.what) + ".cue", c.audio, holds);
    if (c.lossless) {
      ASSERT_EQ(holds, disc.raw) << c.what;
    }
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Disc> opened = Disc::open(sheet, DriveSettings{});
    ASSERT_EQ(opened->tracks().size(), 5u);
    if (c.lossless) {
      EXPECT_EQ(trackList(*opened), trackList(*raw));
    }
    for (size_t t = 2; t < 5; ++t) EXPECT_TRUE(opened->tracks()[t].audio) << t;
    EXPECT_EQ(opened->length().getAbsoluteFrame() - kLeadInFrames, holds.size() / kSectorSize);
    EXPECT_EQ(firstWrongSector(*opened, holds), -1);
  }
}

// What the sheet gets wrong about its audio files is said at open, naming the file.
TEST(AudioFileDisc, AudioFilesTheDiscCannotUseAreRefusedAtOpenNamingThem) {
  TempDir dir;
  writeFile(dir.file("data.bin"), patternImage(20));
  writeAudioFile(dir.file("48k.flac"), std::vector<int16_t>(588 * 2 * 10, 1), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000);
  writeAudioFile(dir.file("good.wav"), musicLikeSamples(588 * 10, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  writeFile(dir.file("noise.wav"), std::vector<uint8_t>(3000, 0x33));
  const std::string head = "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  const struct Case {
    const char* what;
    std::string sheet;
    std::string error;
  } cases[] = {
      {"48 kHz", head + "FILE \"48k.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "Audio file refused: " + dir.file("48k.flac") + "\nit holds 2 channels at 48000 Hz"},
      {"no audio header", head + "FILE \"noise.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "Cannot open audio file: " + dir.file("noise.wav")},
      {"missing", head + "FILE \"gone.flac\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", "gone.flac"},
      {"a data track in an audio file", head + "FILE \"good.wav\" WAVE\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n",
       "Track 2 is a data track in the audio file good.wav"},
      {"an unknown file type", head + "FILE \"good.wav\" WAV\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
       "Unsupported file type WAV"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("disc.cue"), c.sheet);
    SCOPED_TRACE(c.what);
    std::string error = "no error";
    try {
      Disc::open(dir.file("disc.cue"), DriveSettings{});
    } catch (const Exception& e) {
      error.clear();
      for (const auto& line : e.messages) error += line + "\n";
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A damaged file opens (its header is sound); the read that needs the lost samples raises the
// error naming it, and the sectors before the damage are served.
TEST(AudioFileDisc, ADamagedAudioFileIsAnErrorOnTheReadsThatNeedIt) {
  RedumpStyleDisc disc;
  std::vector<uint8_t> holds;
  const std::string sheet =
      disc.sheetWith("cut.cue", {{"c2.flac", "WAVE", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"c3.bin", "BINARY", 0},
                                 {"c4.flac", "WAVE", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}, holds);
  std::vector<uint8_t> bytes = readFile(disc.dir.file("c4.flac"));
  bytes.resize(bytes.size() / 2);
  writeFile(disc.dir.file("c4.flac"), bytes);
  const std::unique_ptr<Disc> opened = Disc::open(sheet, DriveSettings{});
  const uint32_t track4 = opened->tracks()[4].start.getAbsoluteFrame() - kLeadInFrames;
  const uint32_t last = opened->length().getAbsoluteFrame() - kLeadInFrames - 1;
  EXPECT_EQ(discSector(*opened, track4), std::vector<uint8_t>(holds.begin() + size_t{track4} * kSectorSize,
                                                              holds.begin() + size_t{track4 + 1} * kSectorSize));
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      discSector(*opened, last);
      ADD_FAILURE() << "the last sector of a file cut in half was served";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front(), "Damaged audio file: " + disc.dir.file("c4.flac"));
    }
  }
}
