/*
 * Derives the replacement's name from the text of the output's name and creates nothing on disk.
 */
#include "commands/Replacement.h"

#include "platform/RegularFile.h"

namespace kestrum::cli {

std::string replacementNameFor(const std::string& output) {
  const size_t slash = output.find_last_of("/\\");
  const size_t dot = output.find_last_of('.');
  // A dot in a folder's name is no extension: "a.b/Game" gives "a.b/Game.replacement".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return output + ".replacement";
  return output.substr(0, dot) + ".replacement" + output.substr(dot);
}

std::string replacementNameTaken(const std::string& output) {
  const std::string name = replacementNameFor(output);
  return pathExists(name) ? name : "";
}

}  // namespace kestrum::cli
