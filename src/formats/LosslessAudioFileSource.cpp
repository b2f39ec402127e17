#include "formats/LosslessAudioFileSource.h"

#include <algorithm>
#include <cstring>

#include "base/Exception.h"
#include "formats/FlacFileDecoder.h"
#include "formats/WavPcmDecoder.h"

namespace kestrum {

namespace {

enum class AudioKind { wav, flac, aiff, ogg, mp3, unknown };

// What the file's first bytes say it is. An ID3v2 tag (MP3 files, and FLAC files some
// programs tag) is passed over to what follows it.
AudioKind kindOf(const RegularFile& file) {
  uint8_t head[12] = {};
  const int64_t got = file.readAt(0, head, sizeof head);
  if (got < 4) return AudioKind::unknown;
  if (got == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return AudioKind::wav;
  if (std::memcmp(head, "fLaC", 4) == 0) return AudioKind::flac;
  if (got == 12 && std::memcmp(head, "FORM", 4) == 0 &&
      (std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0)) {
    return AudioKind::aiff;
  }
  if (std::memcmp(head, "OggS", 4) == 0) return AudioKind::ogg;
  if (got >= 10 && std::memcmp(head, "ID3", 3) == 0) {
    const uint64_t tag = 10 + (uint64_t{head[6] & 0x7Fu} << 21 | uint64_t{head[7] & 0x7Fu} << 14 |
                               uint64_t{head[8] & 0x7Fu} << 7 | uint64_t{head[9] & 0x7Fu});
    uint8_t after[4] = {};
    if (file.readAt(tag, after, sizeof after) == 4 && std::memcmp(after, "fLaC", 4) == 0) return AudioKind::flac;
    return AudioKind::mp3;
  }
  if (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) return AudioKind::mp3;
  return AudioKind::unknown;
}

[[noreturn]] void refuseKind(const std::string& name, const char* kind) {
  throwError(site::audioFilesNotBuilt, "Cannot open audio file: " + name,
             std::string("it is ") + kind + " file, and this build reads only " +
                 LosslessAudioFileSource::kKindsRead +
                 " files (it was made without libsndfile); convert it to FLAC, or a .bin of its raw sectors can "
                 "stand in its place");
}

}  // namespace

LosslessAudioFileSource::LosslessAudioFileSource(const std::string& name) : name_(name) {
  frames_ = openDecoder();
  sectors_ = static_cast<uint32_t>((frames_ + audiofile::kFramesPerSector - 1) / audiofile::kFramesPerSector);
}

LosslessAudioFileSource::~LosslessAudioFileSource() = default;

int64_t LosslessAudioFileSource::openDecoder() {
  RegularFile file;
  if (!file.open(name_)) throwError(site::imageFileMissing, "Cannot open file: " + name_, file.error());
  // Opened again (after a release): it must be the file the disc was opened with.
  if (frames_ != 0) {
    audiofile::raiseIfChanged(name_, opened_, file);
  } else {
    opened_ = file.stamp();
  }
  switch (kindOf(file)) {
    case AudioKind::wav:
      decoder_ = std::make_unique<WavPcmDecoder>(std::move(file), name_);
      break;
    case AudioKind::flac:
      decoder_ = std::make_unique<FlacFileDecoder>(std::move(file), name_);
      break;
    case AudioKind::aiff:
      refuseKind(name_, "an AIFF");
    case AudioKind::ogg:
      refuseKind(name_, "an Ogg");
    case AudioKind::mp3:
      refuseKind(name_, "an MP3");
    case AudioKind::unknown:
      audiofile::raiseUnreadable(name_, std::string("it is neither a WAV nor a FLAC file (this build reads ") +
                                            kKindsRead + " audio files)");
  }
  const AudioStreamFacts facts = decoder_->facts();
  std::string refusal = audiofile::whyNotCdAudio(facts.channels, facts.rate, facts.frames);
  if (refusal.empty() && facts.bitsPerSample != 16) {
    refusal = "it holds samples of " + std::to_string(facts.bitsPerSample) +
              " bits; a CD audio track holds 16 (convert it first: nothing is converted here)";
  }
  if (!refusal.empty()) {
    closeDecoder();
    audiofile::raiseRefused(name_, refusal);
  }
  if (frames_ != 0 && facts.frames != frames_) {
    const int64_t opened = frames_;
    closeDecoder();
    audiofile::raiseLengthChanged(name_, facts.frames, opened);
  }
  return facts.frames;
}

void LosslessAudioFileSource::closeDecoder() {
  if (decoder_) readsOfClosedDecoders_ += decoder_->fileReads();
  decoder_.reset();
}

void LosslessAudioFileSource::read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!decoder_) openDecoder();
  int64_t frame = int64_t{first} * audiofile::kFramesPerSector;
  for (uint32_t done = 0; done < count;) {
    if (control.abandon && control.abandon->load()) throw SectorReadAbandoned{};
    const uint32_t sectors = std::min(count - done, audiofile::kRunLength);
    const int64_t wanted = std::clamp<int64_t>(frames_ - frame, 0, int64_t{sectors} * audiofile::kFramesPerSector);
    uint8_t* at = out + size_t{done} * kSectorSize;
    std::string reason;
    const int64_t got = wanted > 0 ? decoder_->read(frame, wanted, at, reason) : 0;
    if (got != wanted) {
      // A file rewritten under the decoder is said so, rather than the damage it shows.
      const std::string changed = audiofile::changeSince(opened_, decoder_->file());
      closeDecoder();  // the next read starts from a fresh decoder
      if (!changed.empty()) {
        noteReadFailure();
        audiofile::raiseDamaged(name_, changed);
      }
      const uint32_t bad = first + done + static_cast<uint32_t>(got / audiofile::kFramesPerSector);
      audiofile::raiseDamagedSectors(name_, bad, first + count - 1, reason);
    }
    const size_t bytes = size_t{sectors} * kSectorSize;
    std::fill(at + got * 4, at + bytes, uint8_t{0});  // the silence after the file's last frame
    frame += int64_t{sectors} * audiofile::kFramesPerSector;
    done += sectors;
  }
  // Samples decoded from a file rewritten since the disc was opened may be another's.
  try {
    audiofile::raiseIfChanged(name_, opened_, decoder_->file());
  } catch (...) {
    closeDecoder();
    throw;
  }
}

void LosslessAudioFileSource::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeDecoder();
}

uint64_t LosslessAudioFileSource::fileReads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readsOfClosedDecoders_ + (decoder_ ? decoder_->fileReads() : 0);
}

}  // namespace kestrum
