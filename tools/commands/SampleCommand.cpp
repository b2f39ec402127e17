#include "commands/Commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SampleTrack.h"
#include "commands/ExitStatus.h"

namespace kestrum::cli {
namespace {

int writeSample(const CommandContext& context, const std::string& name, uint32_t sectors) {
  if (const std::string kept = context.keptOutput({name}); !kept.empty()) {
    return failure(name, kept + " exists already; it is kept (--force replaces it)");
  }
  const std::vector<uint8_t> track = sample::makeTrack(sectors);
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return failure(name, std::string("Cannot create file: ") + std::strerror(errno));
  const bool written = std::fwrite(track.data(), 1, track.size(), out) == track.size();
  if (std::fclose(out) != 0 || !written) {
    std::remove(name.c_str());
    return failure(name, "Cannot write file: " + name);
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
