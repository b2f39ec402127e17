#pragma once
// A FLAC file decoded with libFLAC's stream decoder, which reads it through RegularFile. A
// frame is reached by the decoder's seek to that sample; reading on decodes the next FLAC
// frames. Every FLAC frame carries a checksum: a frame that fails it, lost sync or a gap in
// the samples is an error of the read that needs them, never silence in their place.
#include <string>
#include <vector>

#include "formats/LosslessDecoder.h"
#include "platform/RegularFile.h"

namespace kestrum {

class FlacFileDecoder final : public LosslessDecoder {
 public:
  // Raises "Cannot open audio file" naming the file when its stream info cannot be read.
  FlacFileDecoder(RegularFile file, const std::string& name);
  ~FlacFileDecoder() override;

  const AudioStreamFacts& facts() const override { return facts_; }
  int64_t read(int64_t frame, int64_t count, uint8_t* out, std::string& reason) override;
  uint64_t fileReads() const override { return reads_; }
  const RegularFile& file() const override { return file_; }

  // For libFLAC's callbacks.
  struct Callbacks;

 private:
  // Decodes the block holding frame (a seek) or the next one; false with reason when none
  // that starts there comes.
  bool decodeBlockAt(int64_t frame, std::string& reason);
  // A block the decoder gives: its first frame, its frames, and its samples by channel.
  void keepBlock(int64_t first, uint32_t frames, uint32_t channelCount, uint32_t bitsPerSample,
                 const int32_t* const channels[]);

  RegularFile file_;
  AudioStreamFacts facts_;
  void* decoder_ = nullptr;  // libFLAC's FLAC__StreamDecoder, whose header stays in the .cpp
  uint64_t position_ = 0;  // in the file, where the decoder reads next
  uint64_t reads_ = 0;
  std::string readError_;    // the system's reason for a read that failed
  std::string streamError_;  // what the decoder reported since the last block asked for
  bool streamInfoSeen_ = false;
  // The last block decoded, as CD audio bytes, and its first frame.
  std::vector<uint8_t> block_;
  int64_t blockFirst_ = 0;
  int64_t blockFrames_ = 0;
  uint64_t blocksDecoded_ = 0;
  bool blockFormatWrong_ = false;
};

}  // namespace kestrum
