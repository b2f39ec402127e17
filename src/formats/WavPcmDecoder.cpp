#include "formats/WavPcmDecoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/ByteOrder.h"
#include "formats/AudioFileFacts.h"
#include "formats/PcmFileChunks.h"

namespace kestrum {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The KSDATAFORMAT_SUBTYPE_PCM GUID after its first two bytes (which hold the format, 1).
constexpr uint8_t kPcmSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};


std::string hex16(uint16_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
  return text;
}

}  // namespace

WavPcmDecoder::WavPcmDecoder(RegularFile file, const std::string& name) : file_(std::move(file)) {
  const std::optional<PcmChunk> format = findPcmChunk(file_, PcmContainer::wav, "fmt ");
  uint8_t fmt[40] = {};
  if (!format || format->size < 16 ||
      file_.readAt(format->offset, fmt, std::min<size_t>(format->size, sizeof fmt)) <
          static_cast<int64_t>(std::min<size_t>(format->size, sizeof fmt))) {
    audiofile::raiseUnreadable(name, "it is a RIFF WAVE file without a whole fmt chunk");
  }
  const std::optional<PcmChunk> data = findPcmChunk(file_, PcmContainer::wav, "data");
  if (!data) audiofile::raiseUnreadable(name, "it is a RIFF WAVE file without a data chunk");
  const std::string cutShort = pcmFileCutShort(file_, PcmContainer::wav);
  if (!cutShort.empty()) audiofile::raiseDamaged(name, cutShort);

  uint16_t formatTag = le16(fmt);
  if (formatTag == kFormatExtensible) {
    const bool pcm = format->size >= 40 && le16(fmt + 24) == kFormatPcm &&
                     std::memcmp(fmt + 26, kPcmSubFormatTail, sizeof kPcmSubFormatTail) == 0;
    formatTag = pcm ? kFormatPcm : le16(fmt + 24);
  }
  if (formatTag != kFormatPcm) {
    audiofile::raiseRefused(name, "its samples are of WAV format " + hex16(formatTag) +
                                      ", not integer PCM (convert it to 16-bit PCM or FLAC first)");
  }
  facts_.channels = le16(fmt + 2);
  facts_.rate = static_cast<int>(le32(fmt + 4));
  blockAlign_ = le16(fmt + 12);
  facts_.bitsPerSample = le16(fmt + 14);
  if (facts_.channels == 2 && facts_.bitsPerSample == 16 && blockAlign_ != 4) {
    audiofile::raiseUnreadable(name, "its fmt chunk says " + std::to_string(blockAlign_) +
                                         " bytes a frame for 2 channels of 16 bits");
  }
  dataOffset_ = data->offset;
  // A WAV written as a stream may leave its data chunk's size unset: its samples run to the end.
  const uint64_t dataBytes =
      data->size == 0 || data->size == UINT32_MAX ? file_.size() - data->offset : uint64_t{data->size};
  facts_.frames = blockAlign_ == 0 ? 0 : static_cast<int64_t>(dataBytes / blockAlign_);
}

int64_t WavPcmDecoder::read(int64_t frame, int64_t count, uint8_t* out, std::string& reason) {
  const auto bytes = static_cast<size_t>(count) * blockAlign_;
  std::string error;
  ++reads_;
  const int64_t got = file_.readAt(dataOffset_ + static_cast<uint64_t>(frame) * blockAlign_, out, bytes, &error);
  const int64_t frames = got < 0 ? 0 : got / blockAlign_;
  if (frames < count) {
    reason = audiofile::framesMissing(frames, count) + (got < 0 ? ": " + error : "");
  }
  return frames;
}

}  // namespace kestrum
