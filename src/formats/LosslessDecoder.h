#pragma once
// A decoder of one lossless audio file for LosslessAudioFileSource: what the file says it
// holds, and its frames from any frame on as the bytes of CD audio (16-bit little-endian,
// left first).
#include <cstdint>
#include <string>

#include "platform/RegularFile.h"

namespace kestrum {

struct AudioStreamFacts {
  int channels = 0;
  int rate = 0;
  int bitsPerSample = 0;
  int64_t frames = 0;  // audiofile::kUnknownLength when the file does not say
};

class LosslessDecoder {
 public:
  LosslessDecoder() = default;
  virtual ~LosslessDecoder() = default;
  LosslessDecoder(const LosslessDecoder&) = delete;
  LosslessDecoder& operator=(const LosslessDecoder&) = delete;

  virtual const AudioStreamFacts& facts() const = 0;
  // Writes the count frames from frame on into out (4 bytes each) and returns how many it
  // wrote; fewer when the file ends or is damaged there, reason then saying so. Called only
  // for 2-channel 16-bit files, within their frames.
  virtual int64_t read(int64_t frame, int64_t count, uint8_t* out, std::string& reason) = 0;
  // The file it decodes.
  virtual const RegularFile& file() const = 0;
  // Reads of the file so far.
  virtual uint64_t fileReads() const = 0;
};

}  // namespace kestrum
