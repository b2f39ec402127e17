#pragma once
// An audio track kept as an audio file (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3), decoded with
// libsndfile into the 2352-byte sectors of a CD: 588 frames of 44,100 Hz 16-bit stereo each,
// little-endian, left sample first. A sector is found by its first frame (sector x 588), not by
// counting decoded bytes, so a jump lands on exactly the samples of that sector; a last sector
// the file does not fill is padded with silence. Samples of other sizes (24-bit, float) are
// converted to 16 bits by libsndfile, clipped at full scale; files of another rate or channel
// count are refused at open (nothing is resampled).
//
// A lossless file is as long as its header says (a file that holds fewer frames is damaged); a
// lossy one (Ogg, MP3) as long as its decoder gives, found at open by decoding its end: the
// count its header gives is an estimate, or leaves out the encoder's padding.
//
// One decoder per file, behind a lock (libsndfile handles are not thread-safe); release()
// closes it and the next read opens the file again.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "formats/AudioFileFacts.h"
#include "formats/DiscFiles.h"
#include "formats/PcmFileChunks.h"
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
    // A WAV data chunk's size left unset, read as the size the file holds.
    std::optional<UnsetDataSize> unsetDataSize;
    int64_t position = 0;
    std::string readError;  // the system's reason for the last read that failed
    uint64_t reads = 0;
  };

  // Opens the decoder and returns the frame count its header gives; raises as the constructor
  // says.
  int64_t openDecoder();
  // The frames a lossy file's decoder gives, from claimed (its header's count) on: its last
  // frames decoded; claimed where the decoder gives none near there (damage that the reads
  // then find).
  int64_t framesDecodedToTheEnd(int64_t claimed);
  // Decodes up to frames frames into out as 16-bit samples; the frames it gave.
  int64_t decode(int16_t* out, int64_t frames);
  // Sets the decoder to give that frame next; false when it cannot.
  bool seekDecoder(int64_t frame);
  void closeDecoder();
  [[noreturn]] void raiseDamaged(uint32_t first, uint32_t last, const std::string& reason);

  const std::string name_;
  RegularFile::Stamp opened_;  // the file's when the disc was opened
  uint32_t sectors_ = 0;
  int64_t claimedFrames_ = 0;  // by the file's header at the disc's open
  int64_t frames_ = 0;         // the file's length as served

  mutable std::mutex mutex_;
  FileReader reader_;
  sf_private_tag* decoder_ = nullptr;
  int64_t position_ = 0;         // the frame the decoder gives next
  bool freshSeeksOnly_ = false;  // an Ogg file: its decoder seeks right only before its first read
  bool lossy_ = false;           // an Ogg or MP3 file
  int64_t oggLastPageStart_ = 0;  // the first frame of an Ogg file's last page
  bool floatSamples_ = false;     // of a WAV or AIFF file, decoded as floats
  std::vector<float> floats_;
  std::vector<int16_t> samples_;  // one run of decoded frames, interleaved
};

}  // namespace kestrum
