#include "plugin/CDInterface.h"

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio/PlayCDDAData.h"
#include "audio/UnavailableCDDAData.h"
#include "audio/makeCDDAData.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/Playlist.h"
#include "platform/HostProgram.h"
#include "platform/Settings.h"
#include "platform/SharedLibrary.h"
#include "plugin/CacheCeiling.h"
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

namespace {

uint32_t settingAsCount(const std::string& text) {
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value <= 0) return 0;
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

}  // namespace

DiscSettings discSettingsFromSettings() {
  DiscSettings settings;
  // "cachemode" new keeps "cachesize" sectors beside the read-ahead's runs (within what the
  // host can spare, CacheCeiling.h); old keeps none.
  if (Settings::values["cachemode"] == "new") {
    settings.drive.cacheSectors = std::min(settingAsCount(Settings::values["cachesize"]), cacheCeilingSectors());
  }
  // "preload": the most memory, in MB, a disc may take when loaded whole; empty or 0 is off.
  const uint32_t preloadMegabytes = settingAsCount(Settings::values["preload"]);
  settings.drive.preload = preloadMegabytes > 0;
  settings.drive.preloadLimitBytes = uint64_t{preloadMegabytes} << 20;
  // "chdparents": a folder where the parents of child CHDs are kept.
  if (const std::string& folder = Settings::values["chdparents"]; !folder.empty()) {
    settings.image.chdParentFolders.push_back(folder);
  }
  // "disc": which disc of a playlist opens, 1 for its first line.
  settings.image.playlistDisc = playlistDiscIndex(Settings::values["disc"], SIZE_MAX);
  settings.subchannel = Settings::subchannelEnabled();
  settings.subCacheRecords = std::max<uint32_t>(1, settingAsCount(Settings::values["cachesize"]));
  settings.volume = Settings::values["volume"];
  settings.repeat = Settings::values["repeat"];
  return settings;
}

CDInterface::CDInterface(SdlLoader loadAudioLibrary, PlayerUnavailableNotice& notice)
    : sector(kSectorSize), loadAudioLibrary_(loadAudioLibrary), notice_(notice) {
  hostFormat = hostFormatFor(hostProgramName());
}

CDInterface::~CDInterface() {
  cdda.reset();  // the player and the subchannel source read the disc: they go first
  subchannel.reset();
  disc.reset();
}

void CDInterface::open(const std::string& imageName, const DiscSettings& settings) {
  std::printf("CDInterface::open(%s)\n", imageName.c_str());
  disc = Disc::open(imageName, settings.drive, settings.image);
  tracks = disc->tracks();
  if (disc->drive().counters().preloadRefused) {
    const uint64_t megabytes = (uint64_t{disc->drive().sectorCount()} * kSectorSize + (1u << 20) - 1) >> 20;
    std::fprintf(stderr,
                 "KestrumCDR: the disc is not preloaded: it takes %llu MB, more than the %llu MB that \"preload\" "
                 "allows; it is read from the image as it is needed.\n",
                 static_cast<unsigned long long>(megabytes),
                 static_cast<unsigned long long>(settings.drive.preloadLimitBytes >> 20));
  }

  std::printf("Using tracklist:\n");
  for (const auto& t : tracks) {
    std::printf("%2d %s %s %s\n", t.number, t.start.msfText().c_str(), t.end.msfText().c_str(),
                t.length.msfText().c_str());
  }
  std::fflush(stdout);

  // The host reads the first sector at once: its run is read ahead while the open goes on,
  // and the open returns once it is there.
  disc->drive().awaitFirstRun();
  cdda = makeCDDAData(*disc, settings.volume, settings.repeat, loadAudioLibrary_, notice_);
  subchannel =
      SubchannelData::create(settings.subchannel, disc->baseName(), tracks, disc.get(), settings.subCacheRecords);
}

void CDInterface::open(const std::string& imageName) { open(imageName, discSettingsFromSettings()); }

Track CDInterface::getTrack(uint32_t n) const {
  // With the lead-out and two tracks the size is 3, so 0 to 2 pass and 3 raises.
  if (n >= tracks.size()) {
    throwError(site::trackOutOfBounds, "Track number out of bounds" + std::to_string(n) + "\n");
  }
  return tracks[n];
}

std::optional<Track> CDInterface::trackAsked(uint32_t n) const {
  if (n == tracks.size()) return std::nullopt;
  return getTrack(n);
}

int32_t CDInterface::play(const CDTime& time) {
  std::lock_guard<std::mutex> hold(playerLock_);
  return cdda->play(time);
}

int32_t CDInterface::stop() {
  std::lock_guard<std::mutex> hold(playerLock_);
  return cdda->stop();
}

CDTime CDInterface::currentTime() const {
  // Where the host plays CD audio itself, the position is that of its own reads.
  if (cdda && !hostSoundsAudio_.load(std::memory_order_relaxed) && cdda->isPlaying()) return cdda->getPlayTime();
  const uint32_t frame = position_.load(std::memory_order_relaxed);
  return frame == kNoPosition ? CDTime() : CDTime::fromFrames(frame);
}

bool CDInterface::readSector(const CDTime& t) {
  std::lock_guard<std::mutex> hold(sectorLock_);
  position_.store(t.getAbsoluteFrame(), std::memory_order_relaxed);  // where the drive stands, also after a read that fails
  if (t == disc->length()) return false;
  try {
    disc->read(t, sector.data());
  } catch (...) {
    // A host that takes the buffer after a failed read finds zeros, never an older sector.
    std::fill(sector.begin(), sector.end(), 0);
    throw;
  }
  subchannel->seek(t);
  return true;
}

bool CDInterface::readAudioSector(const CDTime& t, unsigned char* out) {
  position_.store(t.getAbsoluteFrame(), std::memory_order_relaxed);
  if (t == disc->length()) return false;
  disc->read(t, out, Drive::Reader::hostAudio);
  return true;
}

ReadFailureNotice CDInterface::readFailed(const Exception& e, const CDTime& t, bool mayShowBox) {
  return readFailures_.failed(*disc, e, t, mayShowBox);
}

void CDInterface::hostPlaysAudio() {
  hostSoundsAudio_.store(true, std::memory_order_relaxed);
  if (auto* player = dynamic_cast<PlayCDDAData*>(cdda.get())) player->muteOutput();
  if (auto* none = dynamic_cast<UnavailableCDDAData*>(cdda.get())) none->hostPlays();
}

void CDInterface::awaitHostAudio() {
  if (auto* player = dynamic_cast<PlayCDDAData*>(cdda.get())) player->awaitHost();
  if (auto* none = dynamic_cast<UnavailableCDDAData*>(cdda.get())) none->awaitHost();
}

void closeDisc() {
  // The library is let go last, since the disc's destructor still runs code in it.
  delete openDisc;
  openDisc = nullptr;
  holdThisLibrary(false);
}

}  // namespace kestrum
