#pragma once
// What the block codecs share: the ECM step with its error report, and scratch buffers.
#include <cstdint>
#include <memory>

#include "codec/Ecm.h"
#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum::blockcodec {

// Uninitialised bytes: the buffers are written before they are read.
inline std::unique_ptr<uint8_t[]> scratch(uint32_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size]); }

// Capacity for the ECM stream of a block of S sectors: one sector more than the block,
// since a block without recognisable sectors grows by the stream's framing.
constexpr uint32_t ecmCapacity(uint32_t sectorsPerBlock) { return (sectorsPerBlock + 1) * kSectorSize; }

// ECM-encodes into out (capacity in, length out) or raises "EcmEncode error" at site.
inline void ecmEncode(const uint8_t* raw, uint32_t rawSize, uint8_t* out, uint32_t& size, const ErrorSite& site) {
  if (EcmEncode(rawSize, out, size, raw) != 0) throwError(site, "EcmEncode error");
}

// ECM-decodes into raw (capacity in, length out) or raises "EcmDecode error" at site.
inline void ecmDecode(const uint8_t* stream, uint32_t streamSize, uint8_t* raw, uint32_t& rawSize,
                      const ErrorSite& site) {
  if (EcmDecode(streamSize, raw, rawSize, stream) != 0) throwError(site, "EcmDecode error");
}

}  // namespace kestrum::blockcodec
