#pragma once
// An audio track kept as a WAV or FLAC file, read without libsndfile (the build for Windows
// has none): WAV files by their chunks (WavPcmDecoder), FLAC files with libFLAC
// (FlacFileDecoder), into the same sectors as AudioFileSource serves: 588 frames of 44,100 Hz
// 16-bit stereo each, little-endian, found by their first frame (sector x 588), a last sector
// the file does not fill padded with silence. Files of another rate, channel count or sample
// size are refused at open; other kinds of audio file (AIFF, Ogg, MP3) are refused naming the
// kinds this source reads.
//
// One decoder per file, behind a lock; release() closes it and the next read opens the file
// again.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "formats/AudioFileFacts.h"
#include "formats/LosslessDecoder.h"
#include "formats/DiscFiles.h"
#include "formats/SectorSource.h"

namespace kestrum {

class LosslessAudioFileSource final : public SectorSource {
 public:
  // The kinds of audio file it reads, in words, for messages.
  static constexpr const char* kKindsRead = "WAV (16-bit PCM) and FLAC";

  // Raises as AudioFileSource does: "Cannot open file" when the file cannot be opened,
  // "Cannot open audio file" when it is not a WAV or FLAC file it can read (an AIFF, Ogg or
  // MP3 file saying what it is and which kinds are read), "Audio file refused" when it is not
  // 44,100 Hz 16-bit stereo or does not say how long it is, "Damaged audio file" when a WAV
  // file is cut short.
  explicit LosslessAudioFileSource(const std::string& name);
  ~LosslessAudioFileSource() override;

  uint32_t sectorCount() const override { return sectors_; }
  uint32_t runLength() const override { return audiofile::kRunLength; }
  // Raises "Damaged audio file" naming the file and the sectors when the samples cannot all
  // be read (a file cut short or damaged, a failing disk).
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return discfiles::kAudioFileFormat; }
  void release() override;
  uint64_t fileReads() const override;

 private:
  // Opens the decoder and returns its frame count; raises as the constructor says.
  int64_t openDecoder();
  void closeDecoder();

  const std::string name_;
  RegularFile::Stamp opened_;  // the file's when the disc was opened
  uint32_t sectors_ = 0;
  int64_t frames_ = 0;

  mutable std::mutex mutex_;
  std::unique_ptr<LosslessDecoder> decoder_;
  uint64_t readsOfClosedDecoders_ = 0;
};

}  // namespace kestrum
