/*
 * Builds a disc from an image name and serves its sectors, track entries and play position. open
 * must come before any read: it creates the reader, whose length completes the track list, and
 * from that list the player and the subchannel source. readSector and readAudioSector both move
 * the one reader, but only readSector fills the sector buffer and seeks the subchannel data.
 */
#include "plugin/CDInterface.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "audio/PlayCDDAData.h"
#include "audio/makeCDDAData.h"
#include "base/Exception.h"
#include "disc/TrackParser.h"
#include "image/FileInterface.h"
#include "image/createFileInterface.h"
#include "platform/HostProgram.h"
#include "platform/SharedLibrary.h"
#include "subchannel/SubchannelData.h"

namespace kestrum {

CDInterface* openDisc = nullptr;
uint32_t hostFormat = 0;

uint32_t hostFormatFor(const std::string& name) {
  // Any name starting with epsxe or pcsx counts as plain, so pcsxr gives fsmBinary; tester must
  // match whole.
  const bool plain = name == "epsxe" || name == "pcsx" || name == "pcsx2" || name == "tester" ||
                     name.rfind("epsxe", 0) == 0 || name.rfind("pcsx", 0) == 0;
  return plain ? fsmBinary : msfBCD;
}

CDInterface::CDInterface(SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice)
    : sector(kSectorSize), loadAudioLibrary_(loadAudioLibrary), notice_(notice) {
  hostFormat = hostFormatFor(hostProgramName());
}

CDInterface::~CDInterface() {
  // Left to the order of declaration, image would be destroyed before cdda; these resets end the
  // player first.
  cdda.reset();
  image.reset();
  subchannel.reset();
}

void CDInterface::open(const std::string& imageName) {
  std::printf("CDInterface::open(%s)\n", imageName.c_str());
  std::string extension;
  image = createFileInterface(imageName, extension);
  // The last match is cut, so the same text earlier in the path survives; with no extension the
  // whole name stays.
  const size_t at = extension.empty() ? std::string::npos : imageName.rfind(extension);
  const std::string baseName = at == std::string::npos ? imageName : imageName.substr(0, at);

  std::unique_ptr<TrackParser> parser = makeTrackParserFor(baseName, *image, imageName);
  parser->parse();
  parser->finalize(image->length);
  tracks = parser->getTracks();
  parser.reset();

  std::printf("Using tracklist:\n");
  for (const auto& t : tracks) {
    std::printf("%2d %s %s %s\n", t.number, t.start.msfText().c_str(), t.end.msfText().c_str(),
                t.length.msfText().c_str());
  }
  std::fflush(stdout);

  cdda = makeCDDAData(tracks, imageName, loadAudioLibrary_, notice_);
  subchannel = SubchannelData::create(baseName, tracks, image.get());
}

Track CDInterface::getTrack(uint32_t n) const {
  // With the lead-out and two tracks the size is 3, so 0 to 2 pass and 3 raises.
  if (n >= tracks.size()) {
    throwError(site::trackOutOfBounds, "Track number out of bounds" + std::to_string(n) + "\n");
  }
  return tracks[n];
}

CDTime CDInterface::currentTime() const {
  if (cdda && cdda->isPlaying()) return cdda->getPlayTime();
  return image ? image->position : CDTime();
}

bool CDInterface::readSector(const CDTime& t) {
  if (t == image->length) {
    image->position = t;  // where the drive stands, as after any read past the end
    return false;
  }
  try {
    image->seek(t);
  } catch (...) {
    // A host that takes the buffer after a failed read finds zeros, never an older sector.
    std::fill(sector.begin(), sector.end(), 0);
    throw;
  }
  // Copied out because readAudioSector moves the same reader, whose buffer may then hold another
  // sector.
  std::memcpy(sector.data(), image->getBuffer(), kSectorSize);
  subchannel->seek(t);
  return true;
}

bool CDInterface::readAudioSector(const CDTime& t, unsigned char* out) {
  if (t == image->length) return false;
  image->seek(t);
  std::memcpy(out, image->getBuffer(), kSectorSize);
  return true;
}

void CDInterface::hostPlaysAudio() {
  // The cast gives null when there is no player or one of another kind, and the call then does
  // nothing.
  if (auto* player = dynamic_cast<PlayCDDAData*>(cdda.get())) player->muteOutput();
}

void CDInterface::awaitHostAudio() {
  if (auto* player = dynamic_cast<PlayCDDAData*>(cdda.get())) player->awaitHost();
}

void closeDisc() {
  // The library is let go last, since the disc's destructor still runs code in it.
  delete openDisc;
  openDisc = nullptr;
  holdThisLibrary(false);
}

}  // namespace kestrum
