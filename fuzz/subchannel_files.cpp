// .sbi, .m3s and .sub files of any bytes: an Exception or a source that answers every seek,
// never a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/Exception.h"
#include "platform/HeadlessDialogs.h"
#include "subchannel/M3SSubchannelData.h"
#include "subchannel/SBISubchannelData.h"
#include "subchannel/SUBSubchannelData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps fuzzing processes running side by side from overwriting each other's
  // file; one process reuses its path for every input.
  static const std::string path = "/tmp/kestrum-fuzz-subchannel-" + std::to_string(::getpid());
  kestrum::headlessDialogs()->quiet = true;
  kestrum::headlessDialogs()->log.clear();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes, so each source below reads the whole input.
  std::fclose(f);
  for (int kind = 0; kind < 3; ++kind) {
    std::unique_ptr<kestrum::SubchannelData> source;
    if (kind == 0) source = std::make_unique<kestrum::SBISubchannelData>();
    if (kind == 1) source = std::make_unique<kestrum::M3SSubchannelData>();
    if (kind == 2) source = std::make_unique<kestrum::SUBSubchannelData>();
    try {
      source->openFile(path);
    } catch (const kestrum::Exception&) {
      // A refused file ends only this kind; the same bytes still go to the remaining ones.
      continue;
    }
    // Seeks run outside the try, so an Exception from one escapes and counts as a crash.
    for (uint32_t frame : {0u, 149u, 150u, 151u, 13500u, 17999u, 18000u, 337499u}) {
      source->seek(kestrum::CDTime::fromFrames(frame));
    }
  }
  return 0;
}
