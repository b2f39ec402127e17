#include "formats/PcmFileChunks.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace kestrum {

namespace {

uint32_t sizeField(const uint8_t* p, bool bigEndian) {
  return bigEndian ? be32(p) : le32(p);
}

}  // namespace

std::optional<PcmChunk> findPcmChunk(const RegularFile& file, PcmContainer container, const char* id) {
  uint8_t header[8];
  for (uint64_t at = 12; at + sizeof header <= file.size();) {
    if (file.readAt(at, header, sizeof header) != static_cast<int64_t>(sizeof header)) return std::nullopt;
    const uint32_t size = sizeField(header + 4, container == PcmContainer::aiff);
    if (std::memcmp(header, id, 4) == 0) return PcmChunk{at + sizeof header, size};
    at += sizeof header + size + (size & 1);
  }
  return std::nullopt;
}

std::string pcmFileCutShort(const RegularFile& file, PcmContainer container) {
  const bool aiff = container == PcmContainer::aiff;
  const char* dataId = aiff ? "SSND" : "data";
  const std::optional<PcmChunk> data = findPcmChunk(file, container, dataId);
  if (!data) return "";
  // A WAV written as a stream may leave its size unset.
  if (!aiff && (data->size == 0 || data->size == UINT32_MAX)) return "";
  const uint64_t holds = file.size() - data->offset;
  if (data->size <= holds) return "";
  return std::string("its ") + dataId + " chunk claims " + std::to_string(data->size) + " bytes from byte " +
         std::to_string(data->offset) + ", the file ends " + std::to_string(holds) + " bytes into it: it is cut short";
}

}  // namespace kestrum
