#include "formats/PcmFileChunks.h"

#include <cstdint>
#include <cstring>

namespace kestrum {

namespace {

uint32_t sizeField(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]}
                   : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::string pcmFileCutShort(const RegularFile& file, PcmContainer container) {
  const bool aiff = container == PcmContainer::aiff;
  const char* dataId = aiff ? "SSND" : "data";
  uint8_t header[8];
  // The chunks after the 12-byte RIFF/FORM header, each an id, a size, its bytes padded to even.
  for (uint64_t at = 12; at + sizeof header <= file.size();) {
    if (file.readAt(at, header, sizeof header) != static_cast<int64_t>(sizeof header)) return "";
    const uint32_t size = sizeField(header + 4, aiff);
    if (std::memcmp(header, dataId, 4) == 0) {
      // A WAV written as a stream may leave its size unset.
      if (!aiff && (size == 0 || size == UINT32_MAX)) return "";
      const uint64_t holds = file.size() - (at + sizeof header);
      if (size <= holds) return "";
      return std::string("its ") + dataId + " chunk claims " + std::to_string(size) + " bytes from byte " +
             std::to_string(at + sizeof header) + ", the file ends " + std::to_string(holds) +
             " bytes into it: it is cut short";
    }
    at += sizeof header + size + (size & 1);
  }
  return "";
}

}  // namespace kestrum
