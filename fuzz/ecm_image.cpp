// Whole-image ECM files of any bytes: an Exception naming the file, or a source that serves
// every sector (or an Exception) and a checksum answer, never a crash or a read outside a
// buffer. The first input byte chooses whether the signature is put in front of the rest.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Exception.h"
#include "formats/EcmImageSource.h"
#include "platform/HeadlessDialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::string path = "/tmp/kestrum-fuzz-ecm-" + std::to_string(::getpid()) + ".ecm";
  kestrum::headlessDialogs()->quiet = true;
  kestrum::headlessDialogs()->log.clear();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (data[0] & 1) std::fwrite("ECM", 1, 4, f);
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  std::unique_ptr<kestrum::EcmImageSource> opened;
  try {
    opened = std::make_unique<kestrum::EcmImageSource>(path);
  } catch (const kestrum::Exception&) {
    return 0;
  }
  kestrum::EcmImageSource& reader = *opened;
  const uint32_t end = reader.sectorCount();
  uint8_t sector[2352];
  for (uint32_t s = 0; s < end && s < 1850; ++s) {
    try {
      reader.read(s, 1, sector);
    } catch (const kestrum::Exception&) {
    }
  }
  try {
    reader.checksumMatches();
  } catch (const kestrum::Exception&) {
  }
  return 0;
}
