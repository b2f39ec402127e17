#pragma once
// An audio track kept as an audio file (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3), decoded with
// libsndfile into the 2352-byte sectors of a CD: 588 frames of 44,100 Hz 16-bit stereo each,
// little-endian, left sample first. A sector is found by its first frame (sector x 588), not by
// counting decoded bytes, so a jump lands on exactly the samples of that sector; a last sector
// the file does not fill is padded with silence. Files of another rate or channel count are
// refused at open (nothing is resampled).
//
// One decoder per file, behind a lock (libsndfile handles are not thread-safe); release()
// closes it and the next read opens the file again.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "formats/AudioFileFacts.h"
#include "formats/DiscFiles.h"
#include "formats/SectorSource.h"
#include "platform/RegularFile.h"

struct sf_private_tag;

namespace kestrum {

class AudioFileSource final : public SectorSource {
 public:
  static constexpr uint32_t kFramesPerSector = audiofile::kFramesPerSector;
  static constexpr uint32_t kRunLength = audiofile::kRunLength;

  // Raises "Cannot open audio file: " naming the file and libsndfile's reason when it is not
  // an audio file it can decode, and "Audio file refused: " when it is not 44,100 Hz stereo or
  // does not say how long it is.
  explicit AudioFileSource(const std::string& name);
  ~AudioFileSource() override;

  uint32_t sectorCount() const override { return sectors_; }
  uint32_t runLength() const override { return kRunLength; }
  // Raises "Damaged audio file: " naming the file and the sectors when the decoder gives fewer
  // frames than the file claims (a truncated or damaged file).
  void read(uint32_t first, uint32_t count, uint8_t* out, const SectorReadControl& control = {}) override;
  const std::string& fileName() const override { return name_; }
  const char* formatName() const override { return discfiles::kAudioFileFormat; }
  void release() override;
  uint64_t fileReads() const override;

 private:
  // What libsndfile reads through: the file, by RegularFile, at a position of its own.
  struct FileReader {
    RegularFile file;
    int64_t position = 0;
    std::string readError;  // the system's reason for the last read that failed
    uint64_t reads = 0;
  };

  // Opens the decoder and returns its frame count; raises as the constructor says.
  int64_t openDecoder();
  void closeDecoder();
  [[noreturn]] void raiseDamaged(uint32_t first, uint32_t last, const std::string& reason);

  const std::string name_;
  RegularFile::Stamp opened_;  // the file's when the disc was opened
  uint32_t sectors_ = 0;
  int64_t frames_ = 0;

  mutable std::mutex mutex_;
  FileReader reader_;
  sf_private_tag* decoder_ = nullptr;
  int64_t position_ = 0;         // the frame the decoder gives next
  bool freshSeeksOnly_ = false;  // an Ogg file: its decoder seeks right only before its first read
  std::vector<int16_t> samples_;  // one run of decoded frames, interleaved
};

}  // namespace kestrum
