#pragma once
// The sheets and the files they name, on disk: finding a sheet beside an image, reading its
// text, finding the files it names. The parsers themselves see only text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace kestrum {

// The largest sheet read: far beyond any real one.
constexpr uint64_t kMaxSheetBytes = uint64_t{1} << 20;

// The whole text of the sheet; nothing when nothing has that name. A sheet that exists but
// cannot be read, is not a regular file or is larger than kMaxSheetBytes is an error.
std::optional<std::string> readSheetText(const std::string& sheetName);

// A companion is used when something has its name; opening it then says what is wrong
// with it (a folder, a FIFO, no permission), rather than skipping it in silence.
std::string findControlFile(const std::string& baseName);
std::string findCueSheet(const std::string& baseName);

// Finds a file named in a sheet: as written, in the sheet's folder, then by letter case
// and by the last component of a Windows path. Empty when nothing matches.
std::string locateSheetFile(const std::string& sheetName, const std::string& fileName);

// The error for a file named in a cue sheet that cannot be found, naming the file, the
// system's reason, and the sheet. alsoTried lists other names looked for (its compressed
// copies).
Exception missingSheetFileError(const std::string& sheetName, const std::string& fileName,
                                const std::vector<std::string>& alsoTried = {});
// Raises that error.
[[noreturn]] void reportMissingSheetFile(const std::string& sheetName, const std::string& fileName,
                                         const std::vector<std::string>& alsoTried = {});

}  // namespace kestrum
