// Cue sheets and control files of any bytes, parsed from memory: an Exception or a track
// list, never a crash.
#include <cstdint>
#include <string>

#include "base/Exception.h"
#include "disc/CCDParser.h"
#include "disc/CueParser.h"
#include "platform/HeadlessDialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrum::headlessDialogs()->quiet = true;
  kestrum::headlessDialogs()->log.clear();
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0) {
        kestrum::CueParser parser(text, "fuzz.cue");
        parser.parse();
        parser.finalize(kestrum::CDTime(10, 0, 0));
      } else {
        kestrum::CCDParser parser(text, "fuzz.ccd");
        parser.parse();
        parser.finalize(kestrum::CDTime(10, 0, 0));
      }
    } catch (const kestrum::Exception&) {
    }
  }
  return 0;
}
