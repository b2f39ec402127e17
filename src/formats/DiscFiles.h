#pragma once
// The data files of a disc as its sheet names them. A file that is not there may be there
// compressed: NAME.ez, NAME.ebz, NAME.elzma, NAME.elzo or NAME.secm, each with its index; the
// one file of a cue sheet may be there shrunk whole by the ECM tool (NAME.ecm).
#include <functional>
#include <string>
#include <vector>

#include "base/Exception.h"

namespace kestrum::discfiles {

// Finds where a file lies on disk from the name a sheet gives it; empty when nothing matches.
using FileLocator = std::function<std::string(const std::string& name)>;

// The data file of a compressed copy of name: found through locate (so with the sheet's letter
// case and folder fallbacks), the first in compressedCopyOrder() (codec/CompressedFormats.h) that has its index file; when
// none has one, the first data file found (opening it then names the missing index). Every
// name looked for is appended to tried. Empty when there is no copy.
std::string findCompressedCopy(const std::string& name, const FileLocator& locate, std::vector<std::string>& tried);

// True when the index file a reader of dataName would read exists: dataName + ".index", or
// dataName less its format extension + ".track".
bool hasIndexFile(const std::string& dataName);

// The format of a file the cue sheet names as an audio file (FILE "x.flac" WAVE, ...): decoded
// into CD audio sectors, never looked for compressed.
inline constexpr const char* kAudioFileFormat = "audio file";

// One data file of a disc.
struct DiscFile {
  std::string named;    // as the sheet names it
  std::string rawPath;  // where the raw file lies, or would lie once restored
  std::string path;     // the file that is read: rawPath, or the data file of a compressed copy
  std::string format;   // "" for a raw file, ".ecm" for a whole-image ECM file, kAudioFileFormat for an audio
                        // file, else the format extension (".ez", ...)
};

// The data files of a cue sheet (every FILE line) or of a CloneCD control file (its .img), each
// raw where it is there, else its compressed copy; sheetText is the sheet's whole text (unused
// for a control file). A file present neither way raises "Cannot open file: " naming the file,
// the sheet and every name looked for.
// With wholeImageEcm, a cue sheet of one file that is missing but was shrunk whole by the ECM
// tool (NAME.ecm) gives that file, format ".ecm", before any compressed copy is looked for.
// With missing, a file present neither way is left out and its error appended there instead,
// so that the files that are there can still be used.
std::vector<DiscFile> listDiscFiles(const std::string& sheetName, const std::string& sheetText,
                                    bool wholeImageEcm = false, std::vector<Exception>* missing = nullptr);
// The same, reading the sheet's text first; a sheet that cannot be read raises "Cannot open
// file: " naming it.
std::vector<DiscFile> listDiscFiles(const std::string& sheetName, bool wholeImageEcm = false,
                                    std::vector<Exception>* missing = nullptr);

// The whole text of a sheet that must be there; "Cannot open file: " naming it when it is not.
std::string readRequiredSheet(const std::string& sheetName);

// True when the name is a cue sheet or a control file (by extension, letter case ignored).
bool isSheetName(const std::string& name);

}  // namespace kestrum::discfiles
