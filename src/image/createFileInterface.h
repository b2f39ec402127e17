#pragma once
#include <memory>
#include <string>

namespace kestrum {

class FileInterface;

// A new, opened reader for the image name, chosen by its extension (letter case ignored).
// extension receives the tail of the name that identified the image kind; removing its last
// occurrence from the name gives the base name under which companion files are looked for.
std::unique_ptr<FileInterface> createFileInterface(const std::string& name, std::string& extension);

// True when name ends with suffix, ignoring the case of A to Z.
bool endsWithNoCase(const std::string& name, const std::string& suffix);

}  // namespace kestrum
