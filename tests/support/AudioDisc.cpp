/*
 * Builds a small disc image whose every sector can be told from the others, and computes and
 * collects the audio a player should give for it. The disc's content and the expected bytes both
 * come from sectorOf, so a test can compare expectedAudio with capturedAudio byte for byte. The
 * capture path given to useDiskDriver must be the one later passed to waitForAudio and
 * capturedAudio.
 */
#include "support/AudioDisc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "drive/Disc.h"
#include "support/Fixtures.h"

namespace kestrum::test {

// The last frame, 1129, gives 100 + 32 * 979 = 31428, which still fits int16_t; a much longer disc
// would not. The subtraction is unsigned, so frames start at kTrack1.
int16_t firstSampleOf(uint32_t discFrame) { return static_cast<int16_t>(100 + 32 * (discFrame - kTrack1)); }

std::vector<uint8_t> sectorOf(uint32_t discFrame) { return audioSector(firstSampleOf(discFrame)); }

AudioDisc::AudioDisc() : cue_(dir_.file("disc.cue")), bin_(dir_.file("disc.bin")) {
  std::vector<uint8_t> image;
  for (uint32_t f = kTrack1; f < kDiscEnd; ++f) {
    const auto s = sectorOf(f);
    image.insert(image.end(), s.begin(), s.end());
  }
  writeFile(bin_, image);
  // INDEX times are file positions: the disc frame less the 150-frame lead-in.
  const std::string sheet =
      "FILE \"disc.bin\" BINARY\n"
      "  TRACK 01 MODE2/2352\n"
      "    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n"
      "    INDEX 01 00:00:20\n"
      "  TRACK 03 AUDIO\n"
      "    INDEX 01 00:04:40\n"
      "  TRACK 04 AUDIO\n"
      "    INDEX 01 00:08:60\n";
  // These times must agree with the kTrack constants: track 3 at disc frame 490 is 340 frames into
  // the file, 4 * 75 + 40, hence 00:04:40.
  writeFile(cue_, sheet);
  // Both files must be on disk before this open.
  tracks_ = Disc::open(cue_, DriveSettings{})->tracks();
}

std::vector<uint8_t> expectedAudio(const Ranges& ranges, float gain) {
  std::vector<uint8_t> out;
  for (const auto& [first, last] : ranges) {
    for (uint32_t f = first; f <= last; ++f) {
      const auto s = sectorOf(f);
      for (size_t i = 0; i < s.size(); i += 2) {
        const auto sample = static_cast<int16_t>(s[i] | s[i + 1] << 8);
        // The cast truncates toward zero: 101 at gain 0.5 gives 50, and -101 gives -50. The
        // product must stay within int16_t.
        const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * static_cast<double>(gain)));
        out.push_back(static_cast<uint8_t>(scaled & 0xFF));
        out.push_back(static_cast<uint8_t>(scaled >> 8));
      }
    }
  }
  return out;
}

void useDiskDriver(const std::string& captureFile) {
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", captureFile.c_str(), 1);
  // 1 ms between buffers instead of their real 53 ms.
  ::setenv("SDL_DISKAUDIODELAY", "1", 1);
}

const SdlLibrary* loadMissingSdl(std::string* whyNot) {
  static const char* const names[] = {"libSDL2-kestrum-absent.so.0"};
  static SdlLibrary library;
  std::string error;
  if (loadSdlLibrary(names, 1, library, error)) return &library;
  if (whyNot) *whyNot = error;
  return nullptr;
}

// The condition is tested before the clock, so it runs at least once, and once more after the last
// sleep.
bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<uint8_t> capturedAudio(const std::string& captureFile) {
  // Reads what the file holds now: while a device plays, the file may grow faster than a
  // reader that went on to its end could keep up.
  std::vector<uint8_t> bytes;
  const int fd = ::open(captureFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // A short read leaves only the bytes that arrived, not zeros that would pass for silence.
    bytes.resize(got);
  }
  ::close(fd);
  size_t start = 0;
  // Steps by whole stereo frames of 4 bytes to keep left and right aligned. Later silence stays;
  // an all-silent capture comes back empty.
  while (start + 4 <= bytes.size() && bytes[start] == 0 && bytes[start + 1] == 0 && bytes[start + 2] == 0 &&
         bytes[start + 3] == 0) {
    start += 4;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
  return bytes;
}

bool waitForAudio(const std::string& captureFile, size_t bytes) {
  return waitUntil([&] {
    struct stat info {};
    // The file size counts leading silence too, so it can only rule out a capture that is still
    // too short, sparing a full read at each poll.
    if (::stat(captureFile.c_str(), &info) != 0 || static_cast<size_t>(info.st_size) < bytes) return false;
    return capturedAudio(captureFile).size() >= bytes;
  });
}

}  // namespace kestrum::test
