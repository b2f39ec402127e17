#pragma once
#include <memory>
#include <string>

namespace kestrum {

class FileInterface;
class TrackParser;

// A new, opened reader for the image name, chosen by its extension (letter case ignored).
// extension receives the tail of the name that identified the image kind; removing its last
// occurrence from the name gives the base name under which companion files are looked for.
std::unique_ptr<FileInterface> createFileInterface(const std::string& name, std::string& extension);

// The track list's parser for a reader opened on openedName, whose name without extension is
// baseName: the list stored in the image itself (a CHD) when it holds one, else
// makeTrackParser's.
std::unique_ptr<TrackParser> makeTrackParserFor(const std::string& baseName, const FileInterface& reader,
                                                const std::string& openedName);

// True when name ends with suffix, ignoring the case of A to Z.
bool endsWithNoCase(const std::string& name, const std::string& suffix);

}  // namespace kestrum
