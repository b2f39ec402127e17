// Cue sheets and control files of any bytes: an Exception or a track list, never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "disc/CCDParser.h"
#include "disc/CueParser.h"
#include "base/Exception.h"
#include "platform/HeadlessDialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/kestrum-fuzz-sheet-" + std::to_string(::getpid()) + ".cue";
  kestrum::headlessDialogs()->quiet = true;
  kestrum::headlessDialogs()->log.clear();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0) {
        kestrum::CueParser parser(path);
        parser.parse();
        parser.finalize(kestrum::CDTime(10, 0, 0));
      } else {
        kestrum::CCDParser parser(path);
        parser.parse();
        parser.finalize(kestrum::CDTime(10, 0, 0));
      }
    } catch (const kestrum::Exception&) {
    }
  }
  return 0;
}
