/*
 * Decides where a command's outputs go and whether an existing one blocks the run; an empty string
 * from keptOutput means nothing stands in the way, which --force makes certain.
 */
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

std::string CommandContext::outputPath(const std::string& input) const {
  if (outputFolder.empty()) return input;
  const size_t slash = input.find_last_of("/\\");
  const std::string file = slash == std::string::npos ? input : input.substr(slash + 1);
  const char last = outputFolder.back();
  // With outputFolder "out", "in/Game.bin" becomes "out/Game.bin"; a folder given as "out/" gets
  // no second slash.
  return outputFolder + (last == '/' || last == '\\' ? "" : "/") + file;
}

int outputKept(const std::string& subject, const std::string& output) {
  return failure(subject, output + " exists already; it is kept (--force replaces it)");
}

}  // namespace kestrum::cli
