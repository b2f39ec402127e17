/*
 * Splits one disc of a PBP into track files and composes the matching cue sheet. pbpDiscFiles
 * works out names, sector ranges and modes, and readPbpTrack then delivers the sectors of one such
 * range to the caller's function. Nothing is written to disk here.
 */
#include "PbpTracks.h"

#include <cstdio>

#include "base/CDTime.h"

namespace kestrum::cli {

std::string pbpDiscBase(const std::string& pbpName, std::size_t disc) {
  // The name must end in a four-character extension, which is cut unseen. Discs count from 0, so
  // disc 1 gives "Game (Disc 2)".
  const size_t slash = pbpName.find_last_of("/\\");
  const size_t first = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = pbpName.substr(first, pbpName.size() - 4 - first);
  return disc == 0 ? base : base + " (Disc " + std::to_string(disc + 1) + ")";
}

PbpDiscFiles pbpDiscFiles(PbpDiscSource& source) {
  PbpDiscFiles files;
  files.base = pbpDiscBase(source.fileName(), source.disc());
  const std::vector<StoredTrack> stored = source.storedTracks();
  for (size_t i = 0; i < stored.size(); ++i) {
    const StoredTrack& t = stored[i];
    // A track ends where the next begins, the last at the end of the disc: starts of 0 and 5000 on
    // 9000 sectors give 5000 and 4000.
    const uint32_t end = i + 1 < stored.size() ? stored[i + 1].firstSector : source.sectorCount();
    char number[16];
    std::snprintf(number, sizeof number, stored.size() >= 10 ? "%02d" : "%d", t.number);
    PbpTrackFile file;
    file.number = t.number;
    file.fileName = stored.size() == 1 ? files.base + ".bin" : files.base + " (Track " + number + ").bin";
    file.firstSector = t.firstSector;
    file.sectors = end - t.firstSector;
    file.pregap = t.index1 - t.firstSector;
    if (t.audio) {
      file.mode = "AUDIO";
    } else {
      uint8_t sector[kSectorSize];
      // Byte 15 of a raw data sector's header is its mode. It is read at INDEX 01, past any
      // pregap.
      source.read(t.index1, 1, sector);
      file.mode = sector[15] == 1 ? "MODE1/2352" : "MODE2/2352";
    }
    files.tracks.push_back(file);
  }
  for (const PbpTrackFile& file : files.tracks) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", file.number);
    files.sheet += "FILE \"" + file.fileName + "\" BINARY\r\n  TRACK " + number + " " + file.mode + "\r\n";
    if (file.pregap > 0) files.sheet += "    INDEX 00 00:00:00\r\n";
    files.sheet += "    INDEX 01 " + CDTime::fromFrames(file.pregap).msfText() + "\r\n";
  }
  return files;
}

bool readPbpTrack(SectorSource& source, const PbpTrackFile& file, const std::function<bool(const uint8_t*)>& take) {
  constexpr uint32_t kRun = pbp::kBlockSectors;
  std::vector<uint8_t> run(size_t{kRun} * kSectorSize);
  for (uint32_t done = 0; done < file.sectors;) {
    // Whole blocks where the track allows: one decode each.
    const uint32_t at = file.firstSector + done;
    // A first short run reaches a block boundary. Were blocks 16 sectors, 40 sectors from 20 would
    // be read as 12, 16 and 12.
    const uint32_t count = std::min(kRun - at % kRun, file.sectors - done);
    source.read(at, count, run.data());
    for (uint32_t s = 0; s < count; ++s) {
      if (!take(run.data() + size_t{s} * kSectorSize)) return false;
    }
    done += count;
  }
  return true;
}

}  // namespace kestrum::cli
