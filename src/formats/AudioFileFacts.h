#pragma once
// What reading audio files takes beside the decoder (AudioFileSource): the layout of CD audio
// sectors, what makes a file fit to be an audio track, and the words of their errors.
#include <cstdint>
#include <string>

#include "platform/RegularFile.h"

#include "base/CDTime.h"

namespace kestrum::audiofile {

// 588 frames of 44,100 Hz 16-bit stereo in a 2352-byte sector.
constexpr uint32_t kFramesPerSector = kSectorSize / 4;
// Sectors decoded together: the drive's read-ahead keeps this much decoded ahead of a player.
constexpr uint32_t kRunLength = 16;
// The most frames a disc can hold: a longer file could not be addressed by disc times.
constexpr int64_t kMaxFrames = static_cast<int64_t>(kMaxImageBytes / kSectorSize) * kFramesPerSector;
constexpr int64_t kUnknownLength = -1;

// Why a file of these channels, rate and frames (kUnknownLength when it does not say) cannot
// be a CD audio track, or "" when it can.
std::string whyNotCdAudio(int channels, int rate, int64_t frames);

// "the decoder gave 100 of 588 frames (the file ends or is damaged there)"
std::string framesMissing(int64_t got, int64_t wanted);

// Little-endian 16-bit samples, as a CD holds them, whatever the machine's byte order.
void storeSamples(const int16_t* samples, size_t count, uint8_t* out);

// "Cannot open audio file: NAME" with why: not an audio file this build decodes.
[[noreturn]] void raiseUnreadable(const std::string& name, const std::string& why);
// "Audio file refused: NAME" with why (whyNotCdAudio's words, or another).
[[noreturn]] void raiseRefused(const std::string& name, const std::string& why);
// "Damaged audio file: NAME" with what shows it, found at open.
[[noreturn]] void raiseDamaged(const std::string& name, const std::string& damage);
// "Damaged audio file: NAME" naming the sectors [first, last] of the file a read needed.
[[noreturn]] void raiseDamagedSectors(const std::string& name, uint32_t first, uint32_t last,
                                      const std::string& reason);
// "Damaged audio file: NAME" when file, the one opened again or read now, is not the file the
// disc was opened with (another file of that name, or the same rewritten: its size or
// modification time differs from opened); counted as a read failure (noteReadFailure).
void raiseIfChanged(const std::string& name, const RegularFile::Stamp& opened, const RegularFile& file);
// How file differs from the one opened (howFileChanged); empty when it does not, or when the
// system cannot tell.
std::string changeSince(const RegularFile::Stamp& opened, const RegularFile& file);
// "Damaged audio file: NAME": its length changed since the disc was opened.
[[noreturn]] void raiseLengthChanged(const std::string& name, int64_t framesNow, int64_t framesAtOpen);

}  // namespace kestrum::audiofile
