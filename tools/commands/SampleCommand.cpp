/*
 * Makes a track in memory and writes it to one named file, unless keptOutput names an output to be
 * kept.
 */
#include "commands/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SampleTrack.h"
#include "base/Exception.h"
#include "commands/ExitStatus.h"
#include "image/OutputFile.h"

namespace kestrum::cli {
namespace {

int writeSample(const CommandContext& context, const std::string& name, uint32_t sectors) {
  if (const std::string kept = context.keptOutput({name}); !kept.empty()) {
    return failure(name, kept + " exists already; it is kept (--force replaces it)");
  }
  const std::vector<uint8_t> track = sample::makeTrack(sectors);
  try {
    OutputFile out(name);
    out.write(track.data(), track.size());
    // Comes only after the whole track is written: an exception from write skips it and goes to
    // the handler below, which returns the failure status.
    out.commit();
  } catch (const Exception& e) {
    return failure(name, e.summary());
  }
  std::printf("%s: %u sectors (%zu bytes) of Form 1 data, Form 2 streams and CD audio\n", name.c_str(), sectors,
              track.size());
  return 0;
}
}  // namespace

int sampleCommand(const std::string& name, uint32_t sectors, const CommandContext& context) {
  return writeSample(context, name, sectors);
}

}  // namespace kestrum::cli
