// The plug-in's exported entry points: decode the host's arguments, call the open disc,
// encode the answer. No exception reaches the host: each export catches what the system
// raised, shows it once and answers -1 (or null). Opening a disc shows its error in a message
// box, since a person waits for it there; the routine calls during play (sector reads, track
// queries, CD audio, closing) write one line to standard error instead, so that the host
// never stands still behind a modal box while it runs. Opening and closing hold the disc
// alone (changeDisc); every other export shares it (useDisc) and never waits for another
// thread's call: asking (status, tracks) answers from what no read holds, a read waits only
// for its own run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "audio/CDDAData.h"
#include "drive/Disc.h"
#include "tool/TrackTool.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/WindowedDialogs.h"
#include "plugin/CDInterface.h"
#include "plugin/DiscCall.h"
#include "plugin/HostRead.h"
#include "plugin/HostArguments.h"
#include "plugin/Export.h"
#include "plugin/Lid.h"
#include "plugin/openDiscImage.h"
#include "subchannel/SubchannelData.h"
#include "platform/Settings.h"
#include "platform/SharedLibrary.h"
#include "platform/ToolActions.h"


using namespace kestrum;

namespace {

// Runs when the host loads the library, before any export can be called.
__attribute__((constructor)) void onLibraryLoad() {
  keepToolkitLoaded();
  Settings::load();
  if (!headlessEnvironment()) installDialogs(makeWindowedDialogs());
  toolActions() = ToolActions{compressAction, decompressAction};
}

// Runs when the host unloads the library: a disc still open is closed, so that no thread
// (its decode-ahead workers, the audio device's) goes on running code that is gone.
__attribute__((destructor)) void onLibraryUnload() {
  // Held while a disc is open (Windows), the library is unloaded only as the process ends,
  // with its threads already gone: joining them now, under the loader lock, could hang.
  if (thisLibraryHeld()) return;
  changeDisc(ErrorDisplay::logLine, 0, [] {
    closeDisc();
    return 0;
  });
}

// A track number from the host: BCD unless the host expects plain numbers; -1 for a byte that
// is not BCD (0x1A is no track 20).
int trackNumber(unsigned char track, bool plain) {
  if (plain) return track;
  return isBCD(track) ? fromBCD(track) : -1;
}

// A data read runs on the host's emulation thread, which stands still while the game waits for
// the sector anyway: the disc's first failure may wait there for a person. CD audio may be read
// on a host's audio thread, which must never wait on a window: its failures are lines.
constexpr bool kDataReadMayAsk = true;
constexpr bool kAudioReadMayAsk = false;

struct DriveStatus {
  uint32_t type;
  uint32_t status;
  unsigned char time[3];
};

}  // namespace

KESTRUM_EXPORT const char* KESTRUM_CALL PSEgetLibName() { return "KestrumCDR Image Driver"; }
KESTRUM_EXPORT int32_t KESTRUM_CALL PSEgetLibType() { return 1; }
// The project's version (CMake's project()), one byte each: 1.1.8 is 0x010108.
static_assert(KESTRUM_VERSION_MAJOR < 256 && KESTRUM_VERSION_MINOR < 256 && KESTRUM_VERSION_PATCH < 256,
              "each part of the version must fit in a byte");
KESTRUM_EXPORT int32_t KESTRUM_CALL PSEgetLibVersion() {
  return KESTRUM_VERSION_MAJOR << 16 | KESTRUM_VERSION_MINOR << 8 | KESTRUM_VERSION_PATCH;
}

// A host that calls CDRinit again without closing the disc first would otherwise leave it
// open with its files, memory and audio device (still playing).
KESTRUM_EXPORT int32_t KESTRUM_CALL CDRinit() {
  return changeDisc<int32_t>(ErrorDisplay::messageBox, -1, [] {
    closeDisc();
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRshutdown() {
  return changeDisc<int32_t>(ErrorDisplay::logLine, -1, [] {
    closeDisc();
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRclose() { return CDRshutdown(); }

// The settings are read again first: "autorun" or "disc" edited while the drive was closed
// take effect now.
KESTRUM_EXPORT int32_t KESTRUM_CALL CDRopen() {
  return changeDisc<int32_t>(ErrorDisplay::messageBox, -1, [] {
    Settings::reload();
    openDiscImage();
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRgetTN(unsigned char* buffer) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    if (!buffer) return -1;
    buffer[0] = 1;
    if (!disc) {
      buffer[1] = 1;
      return -1;
    }
    const auto count = static_cast<uint8_t>(disc->tracks.size() - 1);
    buffer[1] = hostFormat == fsmBinary ? count : toBCD(count);
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRgetTD(unsigned char track, unsigned char* buffer) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    if (!disc || !buffer) return -1;
    const bool plain = hostFormat == fsmBinary;
    const int n = trackNumber(track, plain);
    if (n < 0) return -1;
    std::optional<Track> entry = disc->trackAsked(static_cast<uint32_t>(n));
    if (!entry) return -1;
    std::memcpy(buffer, entry->start.getMSFbuf(plain ? fsmBinary : msfBCD), 3);
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRreadTrack(unsigned char* time) {
  const std::optional<CDTime> t = bcdTimeArgument(time);
  return readDisc<int32_t>(-1, t, kDataReadMayAsk, [&](CDInterface* disc) {
    if (!disc || !t) return -1;
    return disc->readSector(*t) ? 0 : -1;
  });
}

KESTRUM_EXPORT unsigned char* KESTRUM_CALL CDRgetBuffer() {
  return useDisc<unsigned char*>(ErrorDisplay::logLine, nullptr, [](CDInterface* disc) -> unsigned char* {
    if (!disc) return nullptr;
    return disc->sectorBuffer() + 12;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRplay(unsigned char* time) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    const std::optional<CDTime> t = plainTimeArgument(time);
    // A time at or past the lead-out has nothing to play (255:255:255 is no track 2).
    if (!disc || !t || *t >= disc->disc->length()) return -1;
    return disc->play(*t);
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRstop() {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [](CDInterface* disc) {
    if (!disc) return -1;
    return disc->stop();
  });
}

KESTRUM_EXPORT char KESTRUM_CALL CDRgetDriveLetter() { return 0; }

// While a disc change's lid cycle runs, the status byte is the shell open (0x10) alone: the
// type and position are the new disc's, as PCSX-Reloaded's CdlID reads the type meanwhile.
KESTRUM_EXPORT int32_t KESTRUM_CALL CDRgetStatus(DriveStatus* status) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    if (!status) return -1;
    const bool playing = disc && disc->cdda && disc->cdda->isPlaying();
    status->type = playing ? 2 : 1;
    status->status = playing ? 0x80 : 0x20;
    if (driveLid().shellOpen()) status->status = 0x10;
    CDTime now = disc ? disc->currentTime() : CDTime();
    std::memcpy(status->time, now.getMSFbuf(msfBCD), 3);
    return 0;
  });
}

KESTRUM_EXPORT unsigned char* KESTRUM_CALL CDRgetBufferSub() {
  return useDisc<unsigned char*>(ErrorDisplay::logLine, nullptr, [](CDInterface* disc) -> unsigned char* {
    if (!disc) return nullptr;
    return disc->subchannel->getBuffer();
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRreadCDDA(unsigned char minute, unsigned char second, unsigned char frame,
                                   unsigned char* buffer) {
  const unsigned char time[3] = {minute, second, frame};
  const std::optional<CDTime> t = plainTimeArgument(time);
  const int32_t result = readDisc<int32_t>(-1, t, kAudioReadMayAsk, [&](CDInterface* disc) {
    if (!disc || !t || !buffer) return -1;
    if (!disc->readAudioSector(*t, buffer)) return -1;
    disc->hostPlaysAudio();
    return 0;
  });
  // A host plays the buffer whatever the answer: silence, never the last sector again (a
  // damaged block would buzz) nor half-read bytes.
  if (result != 0 && buffer) std::memset(buffer, 0, kSectorSize);
  return result;
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CDRgetTE(unsigned char track, unsigned char* minute, unsigned char* second,
                                unsigned char* frame) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    const int n = trackNumber(track, false);
    if (!disc || n < 0 || !minute || !second || !frame) return -1;
    const std::optional<Track> entry = disc->trackAsked(static_cast<uint32_t>(n));
    if (!entry) return -1;
    *minute = entry->end.getMinute();
    *second = entry->end.getSecond();
    *frame = entry->end.getFrame();
    return 0;
  });
}

KESTRUM_EXPORT unsigned char* KESTRUM_CALL CD_Read(unsigned char* time) {
  const std::optional<CDTime> t = plainTimeArgument(time);
  return readDisc<unsigned char*>(nullptr, t, kDataReadMayAsk, [&](CDInterface* disc) -> unsigned char* {
    if (!disc || !t) return nullptr;
    if (!disc->readSector(*t)) return nullptr;
    return disc->sectorBuffer() + 12;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Stop() { return CDRstop(); }

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Play(unsigned char* time) { return CDRplay(time); }

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_GetTD(unsigned char* buffer, unsigned char track) {
  return useDisc<int32_t>(ErrorDisplay::logLine, -1, [&](CDInterface* disc) {
    const int n = trackNumber(track, false);
    if (!disc || n < 0 || !buffer) return -1;
    const std::optional<Track> entry = disc->trackAsked(static_cast<uint32_t>(n));
    if (!entry) return -1;
    buffer[1] = entry->start.getMinute();
    buffer[2] = entry->start.getSecond();
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_GetTN(unsigned char* buffer) {
  return useDisc<int32_t>(ErrorDisplay::logLine, 0, [&](CDInterface* disc) {
    if (!buffer) return -1;
    if (disc) {
      buffer[1] = 1;
      buffer[2] = static_cast<unsigned char>(disc->tracks.size() - 1);
    }
    return 0;
  });
}

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Open() { return CDRopen(); }

// The image the next opens take, in place of "autorun" and the chooser; NULL or "" gives the
// choice back to them.
KESTRUM_EXPORT int32_t KESTRUM_CALL CDRsetfilename(char* name) {
  return changeDisc<int32_t>(ErrorDisplay::logLine, -1, [&] {
    setGivenImageName(name ? name : "");
    return 0;
  });
}

KESTRUM_EXPORT void KESTRUM_CALL CD_Close() { CDRshutdown(); }

KESTRUM_EXPORT int32_t KESTRUM_CALL CD_Wait() { return 0; }

KESTRUM_EXPORT unsigned char* KESTRUM_CALL CD_GetSeek() {
  return useDisc<unsigned char*>(ErrorDisplay::logLine, nullptr, [](CDInterface* disc) -> unsigned char* {
    if (!disc) return nullptr;
    unsigned char* buffer = disc->subchannel->getBuffer();
    return buffer ? buffer + 12 : nullptr;
  });
}
