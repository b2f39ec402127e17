#include "commands/CommandContext.h"

#include "commands/ExitStatus.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {

std::string CommandContext::keptOutput(const std::vector<std::string>& outputs) const {
  if (replaceOutputs) return "";
  for (const auto& output : outputs) {
    if (pathExists(output)) return output;
  }
  return "";
}

int outputKept(const std::string& subject, const std::string& output) {
  return failure(subject, output + " exists already; it is kept (--force replaces it)");
}

}  // namespace kestrum::cli
