// A disc of every image kind whose file misbehaves while the disc is open, read through the
// open disc with its read-ahead as the plug-in reads it: a disk that fails for a while (every
// read from some byte on answers EIO, RegularFile's test seam) serves every sector again once
// it answers, and a file that changes (rewritten in place, or replaced by another of the same
// length) is an error on the reads that need it, never other data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Ecm.h"
#include "drive/Disc.h"
#include "support/AudioFiles.h"
#include "support/Fixtures.h"
#include "support/ReadFaultScope.h"
#include "support/TempDir.h"
#include "tool/ChdWriter.h"
#include "support/ContainerFixtures.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

constexpr uint32_t kSectors = 1000;  // of the file that misbehaves: more runs than the drive keeps

struct ImageKind {
  const char* name;
  const char* opened;   // the name the disc is opened by
  const char* misbehaves;  // the file that fails or changes
  // Writes the image's files into dir and returns the disc's sectors, end to end.
  std::function<std::vector<uint8_t>(const TempDir& dir)> write;
};

std::vector<uint8_t> writeCompressed(const TempDir& dir, const char* extension) {
  const std::vector<uint8_t> disc = patternImage(kSectors);
  writeFile(dir.file("game.bin"), disc);
  if (compressFile(dir.file("game.bin"), extension).status != TrackToolStatus::done) ADD_FAILURE() << extension;
  ::unlink(dir.file("game.bin").c_str());
  return disc;
}

const char kDataThenAudio[] =
    "FILE \"track01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
    "FILE \"track02.%s\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";

// A data track of 100 sectors, then an audio track kept as an audio file.
std::vector<uint8_t> writeAudioDisc(const TempDir& dir, const char* extension, int format, uint32_t seed = 1) {
  std::vector<uint8_t> disc = patternImage(100);
  writeFile(dir.file("track01.bin"), disc);
  const std::vector<int16_t> samples = musicLikeSamples(kSectors * 588, seed);
  writeAudioFile(dir.file(std::string("track02.") + extension), samples, format);
  char sheet[256];
  std::snprintf(sheet, sizeof sheet, kDataThenAudio, extension);
  writeFile(dir.file("game.cue"), sheet);
  const std::vector<uint8_t> audio = cdAudioBytes(samples);
  disc.insert(disc.end(), audio.begin(), audio.end());
  return disc;
}

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

const ImageKind kKinds[] = {
    {"raw", "game.bin", "game.bin",
     [](const TempDir& dir) {
       writeFile(dir.file("game.bin"), patternImage(kSectors));
       return patternImage(kSectors);
     }},
    {"cue of several files", "game.cue", "track02.bin",
     [](const TempDir& dir) {
       writeFile(dir.file("track01.bin"), patternImage(100));
       writeFile(dir.file("track02.bin"), patternImage(kSectors, 100));
       writeFile(dir.file("game.cue"),
                 "FILE \"track01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                 "FILE \"track02.bin\" BINARY\n  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n");
       return patternImage(100 + kSectors);
     }},
    {".ez", "game.bin.ez", "game.bin.ez", [](const TempDir& dir) { return writeCompressed(dir, ".ez"); }},
    {".ebz", "game.bin.ebz", "game.bin.ebz", [](const TempDir& dir) { return writeCompressed(dir, ".ebz"); }},
    {".elzma", "game.bin.elzma", "game.bin.elzma", [](const TempDir& dir) { return writeCompressed(dir, ".elzma"); }},
    {".elzo", "game.bin.elzo", "game.bin.elzo", [](const TempDir& dir) { return writeCompressed(dir, ".elzo"); }},
    {".secm", "game.bin.secm", "game.bin.secm", [](const TempDir& dir) { return writeCompressed(dir, ".secm"); }},
    {"CHD", "game.chd", "game.chd",
     [](const TempDir& dir) {
       const std::vector<uint8_t> disc = patternImage(kSectors);
       writeFile(dir.file("game.bin"), disc);
       writeFile(dir.file("game.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
       if (writeChd(dir.file("game.cue"), dir.file("game.chd"), {}).status != TrackToolStatus::done) ADD_FAILURE();
       ::unlink(dir.file("game.bin").c_str());
       ::unlink(dir.file("game.cue").c_str());
       return disc;
     }},
    {".ecm", "game.bin.ecm", "game.bin.ecm",
     [](const TempDir& dir) {
       const std::vector<uint8_t> disc = patternImage(kSectors);
       std::vector<uint8_t> stream(disc.size() * 2 + 64);
       uint32_t size = static_cast<uint32_t>(stream.size());
       if (EcmEncode(static_cast<uint32_t>(disc.size()), stream.data(), size, disc.data()) != 0) ADD_FAILURE();
       stream.resize(size);
       writeFile(dir.file("game.bin.ecm"), stream);
       return disc;
     }},
    {"WAV", "game.cue", "track02.wav", [](const TempDir& dir) { return writeAudioDisc(dir, "wav", kWav); }},
    {"FLAC", "game.cue", "track02.flac", [](const TempDir& dir) { return writeAudioDisc(dir, "flac", kFlac); }},
};

std::unique_ptr<Disc> openDisc(const TempDir& dir, const ImageKind& kind) {
  return Disc::open(dir.file(kind.opened), DriveSettings{});
}

// What reading a sector gave: served as the disc holds it, served other bytes, or raised.
enum class Read { right, wrong, raised };

Read readSector(Disc& disc, const std::vector<uint8_t>& holds, uint32_t sector) {
  std::vector<uint8_t> out(kSectorSize);
  try {
    disc.read(CDTime::fromFrames(kLeadInFrames + sector), out.data());
  } catch (const Exception&) {
    return Read::raised;
  }
  return std::equal(out.begin(), out.end(), holds.begin() + size_t{sector} * kSectorSize) ? Read::right : Read::wrong;
}

struct Tally {
  int right = 0, wrong = 0, raised = 0;
  void add(Read r) { (r == Read::right ? right : r == Read::wrong ? wrong : raised) += 1; }
};

uint64_t fileSize(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

// The file's modification time moved on by two seconds: a change as a user makes it, long after
// the disc was opened (within one clock tick of the open a rewrite may keep the same time).
void touchLater(const std::string& name) {
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  const struct timeval times[2] = {{info.st_atime, 0}, {info.st_mtime + 2, 0}};
  ASSERT_EQ(::utimes(name.c_str(), times), 0);
}

}  // namespace

TEST(FileFaults, AReadThatFailedWhileTheDiskFailedIsServedOnceItAnswersForEveryImageKind) {
  for (const ImageKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::vector<uint8_t> holds = kind.write(dir);
    std::unique_ptr<Disc> disc = openDisc(dir, kind);
    const uint32_t sectors = disc->drive().sectorCount();
    ASSERT_EQ(size_t{sectors} * kSectorSize, holds.size());
    ASSERT_EQ(readSector(*disc, holds, 0), Read::right);
    Tally failing;
    {
      ReadFaultScope fault(dir.file(kind.misbehaves), fileSize(dir.file(kind.misbehaves)) / 2, EIO);
      for (uint32_t s = 0; s < sectors; ++s) failing.add(readSector(*disc, holds, s));
    }
    EXPECT_GT(failing.raised, 0);
    EXPECT_EQ(failing.wrong, 0);
    // The disk answers again: every sector, in order and then backwards, as the disc holds it.
    Tally after;
    for (uint32_t s = 0; s < sectors; ++s) after.add(readSector(*disc, holds, s));
    for (uint32_t s = sectors; s-- > 0;) after.add(readSector(*disc, holds, s));
    EXPECT_EQ(after.right, static_cast<int>(2 * sectors)) << after.raised << " raised, " << after.wrong << " wrong";
  }
}

TEST(FileFaults, AFileThatChangedSinceTheOpenIsAnErrorNeverOtherData) {
  enum class Change { rewrittenInPlace, replaced };
  for (const Change change : {Change::rewrittenInPlace, Change::replaced}) {
    for (const ImageKind& kind : kKinds) {
      SCOPED_TRACE(std::string(kind.name) + (change == Change::replaced ? ", replaced" : ", rewritten in place"));
      TempDir dir;
      const std::vector<uint8_t> holds = kind.write(dir);
      std::unique_ptr<Disc> disc = openDisc(dir, kind);
      const uint32_t sectors = disc->drive().sectorCount();
      ASSERT_EQ(readSector(*disc, holds, 0), Read::right);

      // Another disc of the same kind and length: its file, of the same length where the
      // kind allows (a WAV file, a raw one), takes the place of this one's.
      TempDir other;
      kind.write(other);
      std::vector<uint8_t> bytes = readFile(other.file(kind.misbehaves));
      if (bytes == readFile(dir.file(kind.misbehaves))) {
        for (size_t i = bytes.size() / 2; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
      }
      const std::string name = dir.file(kind.misbehaves);
      if (change == Change::rewrittenInPlace) {
        writeFile(name, bytes);
      } else {
        writeFile(name + ".new", bytes);
        ASSERT_EQ(::rename((name + ".new").c_str(), name.c_str()), 0);
      }
      touchLater(name);

      // The last sector's run was never read: its read meets the change (a file rewritten in
      // place), or reads the file opened with the disc (one replaced by another of its name,
      // while the descriptor opened with the disc is still open).
      const Read last = readSector(*disc, holds, sectors - 1);
      EXPECT_EQ(last, change == Change::rewrittenInPlace ? Read::raised : last);
      EXPECT_NE(last, Read::wrong);
      // Then the data track and back: an audio file is closed while the data track is read,
      // and opened again by name when the audio track is read again.
      Tally tally;
      for (uint32_t s = 0; s < sectors; ++s) tally.add(readSector(*disc, holds, s));
      EXPECT_EQ(tally.wrong, 0) << "sectors served that the disc opened does not hold";
      const bool audioFile = name.find(".wav") != std::string::npos || name.find(".flac") != std::string::npos;
      if (change == Change::replaced && !audioFile) {
        EXPECT_EQ(tally.right, static_cast<int>(sectors)) << "the file opened with the disc, read to the end";
      } else {
        EXPECT_GT(tally.raised, 0);
      }
    }
  }
}
