// EcmDecode on arbitrary streams: never a write past the capacity, never a crash; a stream
// that decodes must encode again to a stream that decodes to the same bytes.
// The first input byte picks the capacity and whether the signature is put in front of the
// rest, so that the fuzzer spends its time on the records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/Ecm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  static std::vector<uint8_t> stream, out(201 * 2352), again(201 * 2352 + 1);
  stream.clear();
  if (mode & 2) stream.insert(stream.end(), {0x45, 0x43, 0x4D, 0x00});
  stream.insert(stream.end(), data, data + size);

  const uint32_t capacity = (mode & 1) ? 3000 : static_cast<uint32_t>(out.size());
  uint32_t outSize = capacity;
  if (kestrum::EcmDecode(static_cast<uint32_t>(stream.size()), out.data(), outSize, stream.data()) != 0) {
    if (outSize > capacity) __builtin_trap();
    return 0;
  }
  if (outSize > capacity) __builtin_trap();

  std::vector<uint8_t> encoded(outSize + outSize / 16 + 64);
  uint32_t encodedSize = static_cast<uint32_t>(encoded.size());
  if (kestrum::EcmEncode(outSize, encoded.data(), encodedSize, out.data()) != 0) __builtin_trap();
  uint32_t againSize = static_cast<uint32_t>(again.size());
  if (kestrum::EcmDecode(encodedSize, again.data(), againSize, encoded.data()) != 0 || againSize != outSize ||
      std::memcmp(again.data(), out.data(), outSize) != 0)
    __builtin_trap();
  return 0;
}
