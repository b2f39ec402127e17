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
  for (uint32_t frame = 0; frame < end; frame = frame < 300 ? frame + 1 : frame * 2) {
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
