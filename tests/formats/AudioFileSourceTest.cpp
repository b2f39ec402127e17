// An audio file as a sector source (AudioFileSource, libsndfile's decoders): the samples of CD
// audio at exact positions whatever the order of the reads, silence after a last partial
// sector, a lossy file as long as its decoder gives, files of another rate or channel count
// refused by name, WAV files of other samples or odd layouts read or refused saying why, and a
// file that is damaged or cut short an error naming it on the read that needs the lost
// samples, never other samples served in their place.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/AudioFileSource.h"
#include "support/AudioFiles.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

constexpr uint32_t kFrames = 60 * 588 + 100;  // 61 sectors, the last one partial
constexpr uint32_t kSectors = 61;

std::unique_ptr<SectorSource> openSource(const std::string& name) { return std::make_unique<AudioFileSource>(name); }

std::string openError(const std::string& name) {
  try {
    openSource(name);
  } catch (const Exception& e) {
    std::string text;
    for (const auto& line : e.messages) text += line + "\n";
    return text + e.file + ":" + std::to_string(e.line);
  }
  return "no error";
}

// Every sector read on its own from the last to the first, then in jumps across the file.
int64_t firstWrongSectorOutOfOrder(SectorSource& source, const std::vector<uint8_t>& expected) {
  std::vector<uint32_t> order;
  for (uint32_t s = source.sectorCount(); s-- > 0;) order.push_back(s);
  for (uint32_t s : {30u, 2u, 59u, 17u, 60u, 0u, 31u, 30u}) order.push_back(s);
  for (uint32_t s : order) {
    if (readSectors(source, s, 1) != sectorsOf(expected, s, 1)) return s;
  }
  return -1;
}

struct Format {
  const char* what;
  int format;
};

}  // namespace

// Lossless files give the very samples written; lossy ones the samples their decoder gives
// reading the file from its start in one pass, at every position and in any order.
TEST(AudioFileSource, ServesTheSamplesAtTheirSectorsInAnyOrderOfReads) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 3);
  const struct Case {
    const char* what;
    int format;
    bool lossless;
  } cases[] = {
      {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
      {"wavex.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, true},  // WAVE_FORMAT_EXTENSIBLE
      {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
      {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
      {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
      {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false},
  };
  for (const Case& c : cases) {
    const std::string name = dir.file(std::string("track.") + c.what);
    writeAudioFile(name, samples, c.format);
    const std::vector<int16_t> decoded = decodeAudioFile(name);
    if (c.lossless) {
      ASSERT_EQ(decoded, samples) << c.what;
    }
    const std::vector<uint8_t> expected = cdAudioBytes(decoded);
    SCOPED_TRACE(c.what);
    const std::unique_ptr<SectorSource> source = openSource(name);
    EXPECT_EQ(source->sectorCount(), expected.size() / kSectorSize);
    if (c.lossless) {
      EXPECT_EQ(source->sectorCount(), kSectors);
    }
    EXPECT_EQ(source->restoredBytes(), expected.size());
    EXPECT_EQ(source->fileName(), name);
    EXPECT_EQ(source->runLength(), 16u);
    for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{1}, {7, 50, 3}, {500}}) {
      EXPECT_EQ(firstWrongSector(*source, expected, runs), -1);
    }
    EXPECT_EQ(firstWrongSectorOutOfOrder(*source, expected), -1);
    // After a release the decoder is opened again, and reads go on as before.
    source->release();
    EXPECT_EQ(readSectors(*source, 40, 3), sectorsOf(expected, 40, 3));
  }
}

// WAV files as other programs write them: chunks before the samples (one of an odd size, padded
// to even), a data chunk whose size a writer of streams left unset, and FLAC files with
// their frames of 4608 and of 192 frames, which do not fall on sector boundaries.
TEST(AudioFileSource, WavChunksAndFlacBlocksAreFoundWhereverTheyLie) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 6);
  const std::vector<uint8_t> expected = cdAudioBytes(samples);
  writeAudioFile(dir.file("plain.wav"), samples, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::vector<uint8_t> plain = readFile(dir.file("plain.wav"));
  ASSERT_EQ(std::string(plain.begin() + 36, plain.begin() + 40), "data");
  std::vector<uint8_t> chunks(plain.begin(), plain.begin() + 36);
  for (const char* chunk : {"LIST\x03\0\0\0abc\0", "fact\x04\0\0\0\x10\x27\0\0"}) {
    chunks.insert(chunks.end(), chunk, chunk + 12);
  }
  chunks.insert(chunks.end(), plain.begin() + 36, plain.end());
  std::vector<uint8_t> unsetSize = plain;
  std::memset(unsetSize.data() + 40, 0xFF, 4);
  writeFile(dir.file("chunks.wav"), chunks);
  writeFile(dir.file("unset size.wav"), unsetSize);
  for (const char* name : {"chunks.wav", "unset size.wav"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<SectorSource> source = openSource(dir.file(name));
    EXPECT_EQ(source->sectorCount(), kSectors);
    EXPECT_EQ(firstWrongSector(*source, expected, {5}), -1);
    EXPECT_EQ(firstWrongSectorOutOfOrder(*source, expected), -1);
  }
}

TEST(AudioFileSource, TwoThreadsReadingAtOnceEachGetTheirOwnSectors) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 5);
  const std::vector<uint8_t> expected = cdAudioBytes(samples);
  for (const char* kind : {"flac", "wav"}) {
    const std::string name = dir.file(std::string("track.") + kind);
    writeAudioFile(name, samples, (kind[0] == 'f' ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
    SCOPED_TRACE(kind);
    const std::unique_ptr<SectorSource> source = openSource(name);
    int64_t wrong[2] = {-1, -1};
    std::thread forward([&] { wrong[0] = firstWrongSector(*source, expected, {3}); });
    wrong[1] = firstWrongSectorOutOfOrder(*source, expected);
    forward.join();
    EXPECT_EQ(wrong[0], -1);
    EXPECT_EQ(wrong[1], -1);
  }
}

TEST(AudioFileSource, FilesThatAreNotCdAudioAreRefusedNamingWhatTheyHold) {
  TempDir dir;
  const struct Case {
    const char* what;
    int rate;
    int channels;
    const char* holds;
  } cases[] = {
      {"48k.flac", 48000, 2, "it holds 2 channels at 48000 Hz"},
      {"mono.wav", 44100, 1, "it holds 1 channel at 44100 Hz"},
      {"surround.wav", 44100, 6, "it holds 6 channels at 44100 Hz"},
      {"22k mono.flac", 22050, 1, "it holds 1 channel at 22050 Hz"},
  };
  for (const Case& c : cases) {
    const std::string name = dir.file(c.what);
    const int type = std::strstr(c.what, ".flac") ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    writeAudioFile(name, std::vector<int16_t>(size_t{588} * 10 * static_cast<size_t>(c.channels), 7),
                   type | SF_FORMAT_PCM_16, c.rate, c.channels);
    SCOPED_TRACE(c.what);
    const std::string error = openError(name);
    EXPECT_NE(error.find("Audio file refused: " + name + "\n" + c.holds), std::string::npos) << error;
    EXPECT_NE(error.find("AudioFileSource:20"), std::string::npos) << error;
  }
  const std::string empty = dir.file("empty.wav");
  writeAudioFile(empty, {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_NE(openError(empty).find("Audio file refused: " + empty + "\nit holds no samples"), std::string::npos);
}

// Lossy files as users make them, with sox (LAME writes the MP3, libvorbis the Ogg): as long as
// their decoder gives, whatever their header claims, every sector served, the last one padded
// with silence.
TEST(AudioFileSource, LossyFilesWrittenBySoxAreAsLongAsTheirDecoderGives) {
  TempDir dir;
  for (const uint32_t frames : {kFrames, 2013u * 588 + 1536, 588u * 70 + 3}) {
    const std::string wav = dir.file("source " + std::to_string(frames) + ".wav");
    writeAudioFile(wav, musicLikeSamples(frames, 14), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* kind : {"mp3", "ogg"}) {
      SCOPED_TRACE(std::string(kind) + ", " + std::to_string(frames) + " frames written");
      const std::string name = dir.file("track " + std::to_string(frames) + "." + kind);
      soxConvert(wav, name);
      const std::vector<uint8_t> expected = cdAudioBytes(decodeAudioFile(name));
      ASSERT_EQ(openError(name), "no error");
      const std::unique_ptr<SectorSource> source = openSource(name);
      EXPECT_EQ(source->sectorCount(), expected.size() / kSectorSize);
      EXPECT_EQ(readError(*source, 0, source->sectorCount()), "no error");
      EXPECT_NEAR(source->sectorCount(), frames / 588.0, 4.0);  // the encoder's delay and padding at most
      EXPECT_EQ(firstWrongSector(*source, expected, {16}), -1);
      EXPECT_EQ(firstWrongSectorOutOfOrder(*source, expected), -1);
    }
  }
}

namespace {

// A RIFF WAVE file of these chunks (id, bytes; the size field their length unless given).
struct Chunk {
  std::string id;
  std::vector<uint8_t> bytes;
  std::optional<uint32_t> size;
};
std::vector<uint8_t> riffWave(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    file.insert(file.end(), c.id.begin(), c.id.end());
    const uint32_t size = c.size.value_or(static_cast<uint32_t>(c.bytes.size()));
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(size >> (8 * i)));
    file.insert(file.end(), c.bytes.begin(), c.bytes.end());
    if (c.bytes.size() & 1) file.push_back(0);
  }
  const auto riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return file;
}
Chunk fmtChunk(uint16_t tag, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(2 * bits / 8);
  std::vector<uint8_t> b(16);
  const uint32_t fields[] = {tag, 2, 44100, 44100u * align, align, bits};
  const int widths[] = {2, 2, 4, 4, 2, 2};
  for (size_t f = 0, at = 0; f < 6; at += static_cast<size_t>(widths[f]), ++f) {
    for (int i = 0; i < widths[f]; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(fields[f] >> (8 * i));
  }
  return {"fmt ", b, std::nullopt};
}

}  // namespace

// WAV files of other samples, or laid out as not every writer does (cases two WAV readers once
// read differently): 24-bit and float samples are served as 16 bits (float clipped at full
// scale), a data chunk whose size a writer of streams left at 0 holds the samples after it;
// a file with no samples, one whose format follows its samples and one whose samples lie
// beyond a million chunks are refused saying why (the last after a bounded look).
TEST(AudioFileSource, WavFilesOfOtherSamplesOrOddLayoutsAreServedOrRefusedSayingWhy) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(588 * 20 + 100, 15);
  std::vector<uint8_t> pcm16, pcm24, floats;
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto s = static_cast<uint16_t>(samples[i]);
    pcm16.insert(pcm16.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
    // A low byte below half a step: truncated or rounded, the same 16 bits.
    pcm24.insert(pcm24.end(), {static_cast<uint8_t>((i * 37) & 0x7F), static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
    // The first frame beyond full scale, both ways.
    const float f = i == 0 ? 1.5f : i == 1 ? -1.5f : static_cast<float>(samples[i]) / 32768.0f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int b = 0; b < 4; ++b) floats.push_back(static_cast<uint8_t>(bits >> (8 * b)));
  }
  std::vector<int16_t> clipped = samples;
  clipped[0] = 32767;
  clipped[1] = -32768;
  std::vector<Chunk> million(1000000, Chunk{"junk", {}, std::nullopt});
  million.insert(million.begin(), fmtChunk(1, 16));
  million.push_back({"data", pcm16, std::nullopt});
  std::vector<uint8_t> sizeUnset = riffWave({fmtChunk(1, 16), {"data", {}, 0}});
  sizeUnset.insert(sizeUnset.end(), pcm16.begin(), pcm16.end());
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> serves;  // none: refused
    int tolerance;                // of each sample served
    const char* error;            // the refusal's first line, then what it says
    const char* why;
  } cases[] = {
      {"24-bit.wav", riffWave({fmtChunk(1, 24), {"data", pcm24, std::nullopt}}), samples, 0, "", ""},
      {"float.wav", riffWave({fmtChunk(3, 32), {"fact", {0x10, 0x2F, 0, 0}, std::nullopt}, {"data", floats, std::nullopt}}),
       clipped, 1, "", ""},
      {"size left at 0.wav", sizeUnset, samples, 0, "", ""},
      {"size 0 and nothing after.wav", riffWave({fmtChunk(1, 16), {"data", {}, 0}}), {}, 0, "Audio file refused: ",
       "it holds no samples"},
      {"fmt after data.wav", riffWave({{"data", pcm16, std::nullopt}, fmtChunk(1, 16)}), {}, 0,
       "Cannot open audio file: ", "its fmt chunk follows its data chunk"},
      {"a million chunks.wav", riffWave(million), {}, 0, "Cannot open audio file: ",
       "its data chunk is not among its first 10000 chunks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file(c.what);
    writeFile(name, c.bytes);
    if (c.serves.empty()) {
      const std::string error = openError(name);
      EXPECT_EQ(error.rfind(c.error + name + "\n", 0), 0u) << error;
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      continue;
    }
    const std::unique_ptr<SectorSource> source = openSource(name);
    ASSERT_EQ(source->sectorCount(), 21u);
    const std::vector<uint8_t> served = readSectors(*source, 0, 21);
    const std::vector<uint8_t> expected = cdAudioBytes(c.serves);
    ASSERT_EQ(served.size(), expected.size());
    size_t far = 0;
    for (size_t i = 0; i < expected.size(); i += 2) {
      const int got = static_cast<int16_t>(served[i] | served[i + 1] << 8);
      const int wanted = static_cast<int16_t>(expected[i] | expected[i + 1] << 8);
      if (std::abs(got - wanted) > c.tolerance && far++ < 3) ADD_FAILURE() << "sample " << i / 2 << ": " << got << ", not " << wanted;
    }
    EXPECT_EQ(far, 0u);
  }
}

TEST(AudioFileSource, AFileWithoutAnAudioHeaderIsRefusedAtOpenNamingIt) {
  TempDir dir;
  const std::string flac = dir.file("good.flac");
  writeAudioFile(flac, musicLikeSamples(588 * 20, 1), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::vector<uint8_t> headless = readFile(flac);
  std::memcpy(headless.data(), "fLaX", 4);  // its magic number gone
  std::vector<uint8_t> streamInfoGone = readFile(flac);
  std::fill(streamInfoGone.begin() + 4, streamInfoGone.end(), uint8_t{0x77});
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not audio.wav", std::vector<uint8_t>(5000, 0x5A)},
      {"magic gone.flac", headless},
      {"header cut.flac", std::vector<uint8_t>(headless.begin(), headless.begin() + 20)},
      {"nothing.wav", {}},
      {"riff alone.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"stream info gone.flac", streamInfoGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file(c.what);
    writeFile(name, c.bytes);
    const std::string error = openError(name);
    EXPECT_EQ(error.rfind("Cannot open audio file: " + name + "\n", 0), 0u) << error;
    EXPECT_NE(error.find("AudioFileSource:10"), std::string::npos) << error;
  }
  EXPECT_EQ(openError(dir.file("absent.flac")).rfind("Cannot open file: " + dir.file("absent.flac"), 0), 0u);
}

// A file cut short or damaged inside: the sectors before the damage read right; the read that
// needs what is lost raises the error naming the file, every time, and no other samples.
TEST(AudioFileSource, AFileCutShortOrDamagedIsAnErrorOnTheReadsThatNeedTheLostSamples) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 9);
  const std::vector<uint8_t> expected = cdAudioBytes(samples);
  const std::string whole = dir.file("whole.flac");
  writeAudioFile(whole, samples, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  const std::vector<uint8_t> bytes = readFile(whole);
  std::vector<uint8_t> damaged = bytes;
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i) damaged[i] ^= 0xA5;
  std::vector<uint8_t> oneByte = bytes;
  oneByte[bytes.size() * 3 / 4] ^= 0x01;

  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut.flac", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2))},
      {"damaged.flac", damaged},
      {"one bit.flac", oneByte},
  };
  for (const Case& c : cases) {
    const std::string name = dir.file(c.what);
    writeFile(name, c.bytes);
    SCOPED_TRACE(c.what);
    const std::unique_ptr<SectorSource> source = openSource(name);
    ASSERT_EQ(source->sectorCount(), kSectors);  // as its header claims
    EXPECT_EQ(readSectors(*source, 0, 10), sectorsOf(expected, 0, 10));
    // Every sector in turn: the right samples, or the error naming the file.
    std::string firstError;
    uint32_t firstBad = kSectors;
    for (uint32_t s = 0; s < kSectors; ++s) {
      std::vector<uint8_t> out(kSectorSize);
      try {
        source->read(s, 1, out.data());
      } catch (const Exception& e) {
        if (firstError.empty()) firstError = readError(*source, s, 1);
        firstBad = std::min(firstBad, s);
        continue;
      }
      EXPECT_EQ(out, sectorsOf(expected, s, 1)) << "sector " << s;
    }
    EXPECT_EQ(firstError.rfind("Damaged audio file: " + name + "\n", 0), 0u) << firstError;
    EXPECT_NE(firstError.find("AudioFileSource:30"), std::string::npos) << firstError;
    // The same read raises the same error again, and one jumping there from the start too.
    ASSERT_LT(firstBad, kSectors);
    EXPECT_EQ(readError(*source, firstBad, 1), firstError);
    EXPECT_NE(readError(*source, 0, firstBad + 1), "no error");
  }
}

// Damage their decoders pass over without a word is refused at open: a damaged or missing Ogg
// page (every later sample would come at the wrong place), a WAV or AIFF file cut short (it
// would be served as a shorter file, and a disc's later tracks move).
TEST(AudioFileSource, DamageTheDecoderWouldPassOverIsRefusedAtOpen) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(588 * 300, 4);
  const auto written = [&](const std::string& name, int format) {
    writeAudioFile(dir.file(name), samples, format);
    EXPECT_EQ(openError(dir.file(name)), "no error") << name;
    return readFile(dir.file(name));
  };
  const std::vector<uint8_t> ogg = written("whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  const std::vector<uint8_t> wav = written("whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  const std::vector<uint8_t> aiff = written("whole.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  std::vector<size_t> pages;
  for (size_t i = 0; i + 4 <= ogg.size(); ++i) {
    if (std::memcmp(ogg.data() + i, "OggS", 4) == 0) pages.push_back(i);
  }
  ASSERT_GT(pages.size(), 8u);
  std::vector<uint8_t> flipped = ogg;
  for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 40; ++i) flipped[i] ^= 0x5A;
  std::vector<uint8_t> pageGone(ogg.begin(), ogg.begin() + static_cast<long>(pages[5]));
  pageGone.insert(pageGone.end(), ogg.begin() + static_cast<long>(pages[6]), ogg.end());
  const auto cut = [](const std::vector<uint8_t>& bytes, size_t less) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<long>(less));
  };
  const struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* damage;
  } cases[] = {
      {"flipped.ogg", flipped, " fails its checksum"},
      {"page gone.ogg", pageGone, "its page 5 at byte "},
      {"cut.ogg", cut(ogg, 100), " is cut short"},
      {"cut.wav", cut(wav, wav.size() / 2), "its data chunk claims 705600 bytes from byte 44, the file ends "},
      {"cut by a sample.wav", cut(wav, 2), "it is cut short"},
      {"cut.aiff", cut(aiff, aiff.size() / 3), "its SSND chunk claims "},
  };
  for (const Case& c : cases) {
    const std::string name = dir.file(c.what);
    writeFile(name, c.bytes);
    SCOPED_TRACE(std::string(c.what));
    const std::string error = openError(name);
    EXPECT_EQ(error.rfind("Damaged audio file: " + name + "\n", 0), 0u) << error;
    EXPECT_NE(error.find(c.damage), std::string::npos) << error;
    EXPECT_NE(error.find("AudioFileSource:30"), std::string::npos) << error;
  }
  EXPECT_NE(openError(dir.file("page gone.ogg")).find("pages are missing"), std::string::npos);
}

// A file replaced while its source was released (the disc stays open): a file of another
// length would move the disc's later sectors, and is an error naming it; one of the same
// length is read again from its new samples.
// A file rewritten since the disc was opened (its samples, or its length) is an error naming
// it, whether its decoder is still open or is opened again after a release; never the new
// samples.
TEST(AudioFileSource, AFileChangedSinceTheOpenIsAnErrorNamingIt) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 12);
  // The modification time moved on, as a rewrite long after the open leaves it (one within a
  // clock tick of the open may keep the same time).
  const auto rewrite = [](const std::string& name, const std::vector<int16_t>& with, int format) {
    writeAudioFile(name, with, format);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    const struct timeval times[2] = {{info.st_atime, 0}, {info.st_mtime + 2, 0}};
    ASSERT_EQ(::utimes(name.c_str(), times), 0);
  };
  for (const char* kind : {"wav", "flac"}) {
    const std::string name = dir.file(std::string("track.") + kind);
    const int format = (kind[0] == 'f' ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    for (const bool released : {false, true}) {
      SCOPED_TRACE(std::string(kind) + (released ? ", released" : ", still open"));
      writeAudioFile(name, samples, format);
      const std::unique_ptr<SectorSource> source = openSource(name);
      EXPECT_EQ(readSectors(*source, 0, 2), sectorsOf(cdAudioBytes(samples), 0, 2));
      if (released) source->release();
      rewrite(name, musicLikeSamples(kFrames, 13), format);
      std::string error = readError(*source, 5, 2);
      const std::string damaged = "Damaged audio file: " + name + "\n";
      if (kind[0] == 'w') {
        EXPECT_EQ(error.rfind(damaged + "the file was modified since it was opened", 0), 0u) << error;
      } else {
        EXPECT_EQ(error.rfind(damaged, 0), 0u) << error;  // FLAC files of other samples differ in length
      }
      EXPECT_EQ(readError(*source, 5, 2), error) << "and on every read";
      source->release();
      rewrite(name, std::vector<int16_t>(samples.begin(), samples.end() - 2 * 588), format);
      error = readError(*source, 5, 2);
      EXPECT_EQ(error.rfind(damaged + "the file holds " + std::to_string(readFile(name).size()) + " bytes now", 0), 0u)
          << error;
    }
  }
}

TEST(AudioFileSource, AFailingDiskIsAnErrorWithTheSystemsReason) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 2);
  for (const char* kind : {"wav", "flac"}) {
    const std::string name = dir.file(std::string("track.") + kind);
    writeAudioFile(name, samples, (kind[0] == 'f' ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
    const uint64_t faultFrom = readFile(name).size() / 2;  // about sector 30
    SCOPED_TRACE(std::string(kind));
    const std::unique_ptr<SectorSource> source = openSource(name);
    ReadFaultScope fault(name, faultFrom, EIO);
    EXPECT_EQ(readSectors(*source, 0, 20), sectorsOf(cdAudioBytes(samples), 0, 20));
    const std::string error = readError(*source, 25, 36);
    EXPECT_EQ(error.rfind("Damaged audio file: " + name + "\n", 0), 0u) << error;
    EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
  }
}
