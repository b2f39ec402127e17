#pragma once
// What the block codecs share: the ECM step with its error report, and scratch buffers.
#include <cstdint>
#include <memory>

#include "codec/Ecm.h"
#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum::blockcodec {

// Errors of the block codecs carry this file name, as all reader errors do.
constexpr const char* kErrorFile = "FileInterface";

// Uninitialised bytes: the buffers are written before they are read.
inline std::unique_ptr<uint8_t[]> scratch(uint32_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size]); }

// Capacity for the ECM stream of a block of S sectors: one sector more than the block,
// since a block without recognisable sectors grows by the stream's framing.
constexpr uint32_t ecmCapacity(uint32_t sectorsPerBlock) { return (sectorsPerBlock + 1) * kSectorSize; }

// ECM-encodes into out (capacity in, length out) or raises "EcmEncode error" at line.
inline void ecmEncode(const uint8_t* raw, uint32_t rawSize, uint8_t* out, uint32_t& size, uint32_t line) {
  if (EcmEncode(rawSize, out, size, raw) != 0) reportAndThrow("EcmEncode error", kErrorFile, line);
}

// ECM-decodes into raw (capacity in, length out) or raises "EcmDecode error" at line.
inline void ecmDecode(const uint8_t* stream, uint32_t streamSize, uint8_t* raw, uint32_t& rawSize,
                      uint32_t line) {
  if (EcmDecode(streamSize, raw, rawSize, stream) != 0) reportAndThrow("EcmDecode error", kErrorFile, line);
}

}  // namespace kestrum::blockcodec
