// An audio file as a sector source, by both readers (libsndfile's AudioFileSource, and
// LosslessAudioFileSource of the builds without it, for WAV and FLAC files): the samples of CD
// audio at exact positions whatever the order of the reads, silence after a last partial
// sector, files of another rate or channel count refused by name, and a file that is damaged
// or cut short an error naming it on the read that needs the lost samples, never other
// samples served in their place.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "formats/AudioFileSource.h"
#include "formats/LosslessAudioFileSource.h"
#include "support/AudioFiles.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

constexpr uint32_t kFrames = 60 * 588 + 100;  // 61 sectors, the last one partial
constexpr uint32_t kSectors = 61;

// The two readers of audio files; the lossless one reads WAV and FLAC files only.
struct Reader {
  const char* what;
  std::unique_ptr<SectorSource> (*open)(const std::string& name);
  bool readsEveryKind;
};
template <typename Source>
std::unique_ptr<SectorSource> openAs(const std::string& name) {
  return std::make_unique<Source>(name);
}
const Reader kReaders[] = {
    {"libsndfile", openAs<AudioFileSource>, true},
    {"lossless", openAs<LosslessAudioFileSource>, false},
};
const Reader& kLossless = kReaders[1];

// Whether the reader reads files of this libsndfile format.
bool reads(const Reader& reader, int format) {
  const int container = format & SF_FORMAT_TYPEMASK;
  const int samples = format & SF_FORMAT_SUBMASK;
  return reader.readsEveryKind ||
         ((container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_FLAC) &&
          samples == SF_FORMAT_PCM_16);
}

std::string openError(const Reader& reader, const std::string& name) {
  try {
    reader.open(name);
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
    for (const Reader& reader : kReaders) {
      if (!reads(reader, c.format)) continue;
      SCOPED_TRACE(std::string(c.what) + " by " + reader.what);
      const std::unique_ptr<SectorSource> source = reader.open(name);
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
    const std::unique_ptr<SectorSource> source = kLossless.open(dir.file(name));
    EXPECT_EQ(source->sectorCount(), kSectors);
    EXPECT_EQ(firstWrongSector(*source, expected, {5}), -1);
    EXPECT_EQ(firstWrongSectorOutOfOrder(*source, expected), -1);
  }
  EXPECT_EQ(decodeAudioFile(dir.file("chunks.wav")), samples);  // libsndfile agrees
}

TEST(AudioFileSource, TwoThreadsReadingAtOnceEachGetTheirOwnSectors) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 5);
  const std::vector<uint8_t> expected = cdAudioBytes(samples);
  for (const char* kind : {"flac", "wav"}) {
    const std::string name = dir.file(std::string("track.") + kind);
    writeAudioFile(name, samples, (kind[0] == 'f' ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(kind) + " by " + reader.what);
      const std::unique_ptr<SectorSource> source = reader.open(name);
      int64_t wrong[2] = {-1, -1};
      std::thread forward([&] { wrong[0] = firstWrongSector(*source, expected, {3}); });
      wrong[1] = firstWrongSectorOutOfOrder(*source, expected);
      forward.join();
      EXPECT_EQ(wrong[0], -1);
      EXPECT_EQ(wrong[1], -1);
    }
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
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(c.what) + " by " + reader.what);
      const std::string error = openError(reader, name);
      EXPECT_NE(error.find("Audio file refused: " + name + "\n" + c.holds), std::string::npos) << error;
      EXPECT_NE(error.find("AudioFileSource:20"), std::string::npos) << error;
    }
  }
  const std::string empty = dir.file("empty.wav");
  writeAudioFile(empty, {}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  for (const Reader& reader : kReaders) {
    EXPECT_NE(openError(reader, empty).find("Audio file refused: " + empty + "\nit holds no samples"),
              std::string::npos)
        << reader.what;
  }
}

// What libsndfile converts, the lossless reader refuses, saying what the file holds; the kinds
// of file it does not read at all are refused saying which kinds it reads.
TEST(AudioFileSource, TheLosslessReaderRefusesWhatItDoesNotReadSayingWhatItReads) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(588 * 30, 8);
  const struct Case {
    const char* what;
    int format;
    const char* error;
    const char* site;
  } cases[] = {
      {"24-bit.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "Audio file refused: %\nit holds samples of 24 bits", ":20"},
      {"24-bit.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "Audio file refused: %\nit holds samples of 24 bits", ":20"},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "Audio file refused: %\nits samples are of WAV format 0x0003",
       ":20"},
      {"float ex.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
       "Audio file refused: %\nits samples are of WAV format 0x0003", ":20"},
      {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, "Audio file refused: %\nits samples are of WAV format 0x0011",
       ":20"},
      {"track.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
       "Cannot open audio file: %\nit is an AIFF file, and this build reads only WAV (16-bit PCM) and FLAC files",
       ":40"},
      {"track.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       "Cannot open audio file: %\nit is an Ogg file, and this build reads only WAV (16-bit PCM) and FLAC files", ":40"},
      {"track.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
       "Cannot open audio file: %\nit is an MP3 file, and this build reads only WAV (16-bit PCM) and FLAC files", ":40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.file(c.what);
    writeAudioFile(name, samples, c.format);
    EXPECT_EQ(openError(kReaders[0], name), "no error");
    std::string wanted = c.error;
    wanted.replace(wanted.find('%'), 1, name);
    const std::string error = openError(kLossless, name);
    EXPECT_EQ(error.rfind(wanted, 0), 0u) << error;
    EXPECT_NE(error.find(std::string("AudioFileSource") + c.site), std::string::npos) << error;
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
  };
  for (const Reader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " by " + reader.what);
      const std::string name = dir.file(c.what);
      writeFile(name, c.bytes);
      const std::string error = openError(reader, name);
      EXPECT_EQ(error.rfind("Cannot open audio file: " + name + "\n", 0), 0u) << error;
      EXPECT_NE(error.find("AudioFileSource:10"), std::string::npos) << error;
    }
    EXPECT_EQ(openError(reader, dir.file("absent.flac")).rfind("Cannot open file: " + dir.file("absent.flac"), 0), 0u);
  }
  // A FLAC file whose magic number stands but whose stream info is gone: libFLAC finds none.
  writeFile(dir.file("stream info gone.flac"), streamInfoGone);
  const std::string error = openError(kLossless, dir.file("stream info gone.flac"));
  EXPECT_EQ(error.rfind("Cannot open audio file: " + dir.file("stream info gone.flac") + "\nits FLAC stream info", 0),
            0u)
      << error;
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
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(c.what) + " by " + reader.what);
      const std::unique_ptr<SectorSource> source = reader.open(name);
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
}

// Damage their decoders pass over without a word is refused at open: a damaged or missing Ogg
// page (every later sample would come at the wrong place), a WAV or AIFF file cut short (it
// would be served as a shorter file, and a disc's later tracks move).
TEST(AudioFileSource, DamageTheDecoderWouldPassOverIsRefusedAtOpen) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(588 * 300, 4);
  const auto written = [&](const std::string& name, int format) {
    writeAudioFile(dir.file(name), samples, format);
    for (const Reader& reader : kReaders) {
      if (reads(reader, format)) {
        EXPECT_EQ(openError(reader, dir.file(name)), "no error") << name;
      }
    }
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
    bool wav;
  } cases[] = {
      {"flipped.ogg", flipped, " fails its checksum", false},
      {"page gone.ogg", pageGone, "its page 5 at byte ", false},
      {"cut.ogg", cut(ogg, 100), " is cut short", false},
      {"cut.wav", cut(wav, wav.size() / 2), "its data chunk claims 705600 bytes from byte 44, the file ends ", true},
      {"cut by a sample.wav", cut(wav, 2), "it is cut short", true},
      {"cut.aiff", cut(aiff, aiff.size() / 3), "its SSND chunk claims ", false},
  };
  for (const Case& c : cases) {
    const std::string name = dir.file(c.what);
    writeFile(name, c.bytes);
    for (const Reader& reader : kReaders) {
      if (!reader.readsEveryKind && !c.wav) continue;
      SCOPED_TRACE(std::string(c.what) + " by " + reader.what);
      const std::string error = openError(reader, name);
      EXPECT_EQ(error.rfind("Damaged audio file: " + name + "\n", 0), 0u) << error;
      EXPECT_NE(error.find(c.damage), std::string::npos) << error;
      EXPECT_NE(error.find("AudioFileSource:30"), std::string::npos) << error;
    }
  }
  EXPECT_NE(openError(kReaders[0], dir.file("page gone.ogg")).find("pages are missing"), std::string::npos);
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
    for (const Reader& reader : kReaders) {
      for (const bool released : {false, true}) {
        SCOPED_TRACE(std::string(kind) + " by " + reader.what + (released ? ", released" : ", still open"));
        writeAudioFile(name, samples, format);
        const std::unique_ptr<SectorSource> source = reader.open(name);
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
}

TEST(AudioFileSource, AFailingDiskIsAnErrorWithTheSystemsReason) {
  TempDir dir;
  const std::vector<int16_t> samples = musicLikeSamples(kFrames, 2);
  for (const char* kind : {"wav", "flac"}) {
    const std::string name = dir.file(std::string("track.") + kind);
    writeAudioFile(name, samples, (kind[0] == 'f' ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
    const uint64_t faultFrom = readFile(name).size() / 2;  // about sector 30
    for (const Reader& reader : kReaders) {
      SCOPED_TRACE(std::string(kind) + " by " + reader.what);
      const std::unique_ptr<SectorSource> source = reader.open(name);
      ReadFaultScope fault(name, faultFrom, EIO);
      EXPECT_EQ(readSectors(*source, 0, 20), sectorsOf(cdAudioBytes(samples), 0, 20));
      const std::string error = readError(*source, 25, 36);
      EXPECT_EQ(error.rfind("Damaged audio file: " + name + "\n", 0), 0u) << error;
      EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    }
  }
}
