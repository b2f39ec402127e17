// CHD files of any bytes: an Exception naming the file, or a reader that serves sectors
// (or an Exception) for every time asked, never a crash or a read outside a buffer.
// An input that holds a second CHD header is a child and, from that header on, the CHD
// beside it that may be its parent (looked for by SHA-1, as any parent is).
// Seeds: bash fuzz/make_chd_seeds.sh DIR writes small CHDs of every codec with chdman and
// tests/chd/make_chd.py (zstd, codecs mixed per hunk, a child with its parent).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "formats/ChdSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrum::fuzz::quietDialogs();
  kestrum::fuzz::clearFolder();
  static const char kTag[] = "MComprHD";
  const uint8_t* second = size > 8 ? std::search(data + 8, data + size, kTag, kTag + 8) : data + size;
  const size_t childSize = static_cast<size_t>(second - data);
  const std::string path = kestrum::fuzz::file("child.chd");
  kestrum::fuzz::writeBytes(path, data, childSize);
  if (childSize < size) kestrum::fuzz::writeBytes(kestrum::fuzz::file("parent.chd"), second, size - childSize);
  std::unique_ptr<kestrum::ChdSource> opened;
  try {
    opened = std::make_unique<kestrum::ChdSource>(path);
  } catch (const kestrum::Exception&) {
    return 0;
  }
  kestrum::ChdSource& reader = *opened;
  reader.storedTracks();
  const uint32_t end = reader.sectorCount();
  uint8_t sector[2352], sub[96];
  // Every sector of the first two hunks' worth, then sectors further and further apart: each
  // hunk read is restored whole, so reading them all would make every input cost as much as
  // the disc it describes.
  const uint32_t closeReads = 2 * reader.runLength() + 1;
  for (uint32_t s = 0; s < end; s = s < closeReads ? s + 1 : s * 2) {
    try {
      reader.read(s, 1, sector);
      reader.readSubchannel(s, sub);
    } catch (const kestrum::Exception&) {
    }
  }
  try {
    if (end > 0) reader.read(end - 1, 1, sector);
  } catch (const kestrum::Exception&) {
  }
  return 0;
}
