#pragma once
// A RIFF WAVE file of integer PCM samples (format 1, or WAVE_FORMAT_EXTENSIBLE with the PCM
// sub-format), read by its chunks: its samples are the bytes of its data chunk, so a frame is
// found by its offset and read as it is. A WAV file holds no checksums: damage inside it
// cannot be seen; a file cut short is found at open by its data chunk's size.
#include "formats/LosslessDecoder.h"
#include "platform/RegularFile.h"

namespace kestrum {

class WavPcmDecoder final : public LosslessDecoder {
 public:
  // Raises, naming the file, "Cannot open audio file" when its chunks are not those of a WAV
  // file, "Audio file refused" when its samples are not integer PCM, "Damaged audio file" when
  // it is cut short.
  WavPcmDecoder(RegularFile file, const std::string& name);

  const AudioStreamFacts& facts() const override { return facts_; }
  int64_t read(int64_t frame, int64_t count, uint8_t* out, std::string& reason) override;
  uint64_t fileReads() const override { return reads_; }
  const RegularFile& file() const override { return file_; }

 private:
  RegularFile file_;
  AudioStreamFacts facts_;
  uint64_t dataOffset_ = 0;
  uint32_t blockAlign_ = 0;
  uint64_t reads_ = 0;
};

}  // namespace kestrum
