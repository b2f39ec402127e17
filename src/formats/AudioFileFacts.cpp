/*
 * Judges whether a file can be a CD audio track, lays its samples out as sector bytes and words
 * the errors for files that fail. The checks return their reason as text, empty when nothing is
 * wrong, and the raise functions put the file's name before such a reason and throw.
 */
#include "formats/AudioFileFacts.h"

#include "base/Exception.h"

namespace kestrum::audiofile {

// The format is judged before the length, so a caller that passes 2 channels at 44100 Hz gets a
// verdict on the length alone.
std::string whyNotCdAudio(int channels, int rate, int64_t frames) {
  if (rate != 44100 || channels != 2) {
    return "it holds " + std::to_string(channels) + " channel" + (channels == 1 ? "" : "s") + " at " +
           std::to_string(rate) +
           " Hz; a CD audio track is 2 channels at 44100 Hz (convert it first: nothing is resampled here)";
  }
  // kUnknownLength is -1, so it must be tested before the next line, which would report it as a
  // file without samples.
  if (frames == kUnknownLength) return "it does not say how long it is (it may be cut short)";
  if (frames <= 0) return "it holds no samples";
  if (frames > kMaxFrames) {
    return "it claims " + std::to_string(frames) + " frames, more than a disc holds (" + std::to_string(kMaxFrames) +
           ")";
  }
  return "";
}

std::string framesMissing(int64_t got, int64_t wanted) {
  return "the decoder gave " + std::to_string(got) + " of " + std::to_string(wanted) +
         " frames (the file ends or is damaged there)";
}

void storeSamples(const int16_t* samples, size_t count, uint8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    // The cast to unsigned keeps the bit pattern, so the shift brings in no sign bits: -2 becomes
    // 0xFFFE, stored as FE then FF.
    const auto sample = static_cast<uint16_t>(samples[i]);
    out[2 * i] = static_cast<uint8_t>(sample & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
  }
}

void raiseUnreadable(const std::string& name, const std::string& why) {
  throwError(site::audioFileUnreadable, "Cannot open audio file: " + name, why);
}

void raiseRefused(const std::string& name, const std::string& why) {
  throwError(site::audioFileRefused, "Audio file refused: " + name, why);
}

void raiseDamaged(const std::string& name, const std::string& damage) {
  throwError(site::audioFileDamaged, "Damaged audio file: " + name, damage);
}

void raiseDamagedSectors(const std::string& name, uint32_t first, uint32_t last, const std::string& reason) {
  raiseDamaged(name, "sectors " + CDTime::fromFrames(kLeadInFrames + first).msfText() + " to " +
                         CDTime::fromFrames(kLeadInFrames + last).msfText() + " of the file: " + reason);
}

std::string changeSince(const RegularFile::Stamp& opened, const RegularFile& file) {
  RegularFile::Stamp now;
  // A stamp that cannot be taken counts as no change, so a read is not failed for it.
  return file.stampNow(now) ? howFileChanged(opened, now) : std::string();
}

void raiseIfChanged(const std::string& name, const RegularFile::Stamp& opened, const RegularFile& file) {
  const std::string changed = changeSince(opened, file);
  if (changed.empty()) return;
  // Counted before the raise, which does not return.
  noteReadFailure();
  raiseDamaged(name, changed);
}

void raiseLengthChanged(const std::string& name, int64_t framesNow, int64_t framesAtOpen) {
  raiseDamaged(name, "it holds " + std::to_string(framesNow) + " frames now, " + std::to_string(framesAtOpen) +
                         " when the disc was opened");
}

}  // namespace kestrum::audiofile
