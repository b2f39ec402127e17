#pragma once
// What the block codecs share: the ECM step with its error report, and the capacity of the
// ECM stream.
#include <cstdint>

#include "codec/Ecm.h"
#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum::blockcodec {

// Capacity for the ECM stream of a block of S sectors: one sector more than the block,
// since a block without recognisable sectors grows by the stream's framing.
constexpr uint32_t ecmCapacity(uint32_t sectorsPerBlock) { return (sectorsPerBlock + 1) * kSectorSize; }

// ECM-encodes into out (capacity in, length out) or raises "EcmEncode error" at site.
inline void ecmEncode(const uint8_t* raw, uint32_t rawSize, uint8_t* out, uint32_t& size, const ErrorSite& site) {
  if (EcmEncode(rawSize, out, size, raw) != 0) throwError(site, "EcmEncode error");
}

// ECM-decodes into raw (capacity in, length out) or raises "EcmDecode error" at site. The
// stream must fill the bytes given: bytes after its checksum are not part of this block.
inline void ecmDecode(const uint8_t* stream, uint32_t streamSize, uint8_t* raw, uint32_t& rawSize,
                      const ErrorSite& site) {
  EcmStreamDecoder decoder;
  decoder.start(raw, rawSize);
  const int code = decoder.decode(stream, streamSize, true);
  rawSize = decoder.produced();
  if (code != 0 || decoder.consumed() != streamSize) throwError(site, "EcmDecode error");
}

}  // namespace kestrum::blockcodec
