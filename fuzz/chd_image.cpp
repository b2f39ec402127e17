// CHD files of any bytes: an Exception naming the file, or a reader that serves sectors
// (or an Exception) for every time asked, never a crash or a read outside a buffer.
// An input that holds a second CHD header is a child and, from that header on, the CHD
// beside it that may be its parent (looked for by SHA-1, as any parent is).
// Seeds: bash fuzz/make_chd_seeds.sh DIR writes small CHDs of every codec with chdman and
// tests/image/make_chd.py (zstd, codecs mixed per hunk, a child with its parent).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzFolder.h"
#include "base/Exception.h"
#include "image/ChdFileInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrum::fuzz::quietDialogs();
  kestrum::fuzz::clearFolder();
  static const char kTag[] = "MComprHD";
  const uint8_t* second = size > 8 ? std::search(data + 8, data + size, kTag, kTag + 8) : data + size;
  const size_t childSize = static_cast<size_t>(second - data);
  const std::string path = kestrum::fuzz::file("child.chd");
  kestrum::fuzz::writeBytes(path, data, childSize);
  if (childSize < size) kestrum::fuzz::writeBytes(kestrum::fuzz::file("parent.chd"), second, size - childSize);
  kestrum::ChdFileInterface reader;
  try {
    reader.openFile(path);
  } catch (const kestrum::Exception&) {
    return 0;
  }
  reader.imageTracks();
  const uint32_t end = reader.length.getAbsoluteFrame();
  uint8_t sub[96];
  // Every frame of the lead-in and of the first two hunks' worth, then frames further and
  // further apart: each hunk read is restored whole, so reading them all would make every
  // input cost as much as the disc it describes.
  const uint32_t closeReads = 150 + 2 * reader.chdFile().framesPerHunk() + 1;
  for (uint32_t frame = 0; frame < end; frame = frame < closeReads ? frame + 1 : frame * 2) {
    try {
      reader.seek(kestrum::CDTime::fromFrames(frame));
      reader.readSubchannel(kestrum::CDTime::fromFrames(frame), sub);
    } catch (const kestrum::Exception&) {
    }
  }
  try {
    reader.seek(kestrum::CDTime::fromFrames(end - 1));
  } catch (const kestrum::Exception&) {
  }
  return 0;
}
