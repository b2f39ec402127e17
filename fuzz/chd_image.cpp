// CHD files of any bytes: an Exception naming the file, or a reader that serves sectors
// (or an Exception) for every time asked, never a crash or a read outside a buffer.
// Seeds: bash fuzz/make_chd_seeds.sh DIR writes small CHDs of every codec with chdman.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/Exception.h"
#include "image/ChdFileInterface.h"
#include "platform/HeadlessDialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kestrum-fuzz-chd-" + std::to_string(::getpid()) + ".chd";
  kestrum::headlessDialogs()->quiet = true;
  kestrum::headlessDialogs()->log.clear();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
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
