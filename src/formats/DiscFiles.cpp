/*
 * Turns the names a sheet gives into paths that can be opened. For a cue sheet the names are
 * parsed out and looked up one by one: the raw file first, then the whole-image ECM file where
 * that is asked for, then the compressed copies. For a control file the image name is derived from
 * the control file's own name, and the sheet text plays no part. The locate function handed to
 * findCompressedCopy decides where a name is searched for, so both kinds of sheet share one
 * search.
 */
#include "formats/DiscFiles.h"

#include <optional>

#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "disc/CueParser.h"
#include "disc/SheetFiles.h"
#include "platform/RegularFile.h"

namespace kestrum::discfiles {

namespace {

// The format extension that name ends with, as the table writes it; empty when none.
std::string formatExtensionOf(const std::string& name) {
  const CompressedFormat* row = compressedFormatOf(name);
  return row ? row->extension() : "";
}

// The raw track a compressed track restores to: its name less its format extension.
std::string restoredName(const std::string& dataName, const std::string& extension) {
  // A name no longer than the extension gives an empty string, so the subtraction cannot wrap
  // below zero.
  return dataName.size() > extension.size() ? dataName.substr(0, dataName.size() - extension.size()) : "";
}

// The restored path is cut from the copy's path, not from the sheet's name, so it keeps the folder
// and letter case found on disk: /d/Game.bin.ez gives /d/Game.bin with format .ez.
DiscFile compressedEntry(const std::string& named, const std::string& copy) {
  const std::string format = formatExtensionOf(copy);
  return DiscFile{named, restoredName(copy, format), copy, format};
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

std::vector<DiscFile> controlFileImage(const std::string& controlName, std::vector<Exception>* missing) {
  // Both callers have matched the four characters .ccd, so cutting four is valid: /d/game.ccd
  // gives /d/game.img.
  const std::string image = controlName.substr(0, controlName.size() - 4) + ".img";
  if (isRegularFile(image)) return {DiscFile{image, image, image, ""}};
  const size_t slash = image.find_last_of("/\\");
  const std::string imageName = slash == std::string::npos ? image : image.substr(slash + 1);
  std::vector<std::string> tried;
  const std::string copy = findCompressedCopy(
      imageName, [&](const std::string& name) { return locateSheetFile(controlName, name); }, tried);
  if (copy.empty()) {
    Exception e(site::imageFileMissing, "Cannot open file: " + image);
    e.addMessage(whyCannotOpen(image));
    e.addMessage("It belongs to the control file " + controlName);
    e.addMessage("Also looked for " + joinNames(tried));
    if (!missing) throw e;
    missing->push_back(e);
    return {};
  }
  return {compressedEntry(image, copy)};
}

}  // namespace

bool hasIndexFile(const std::string& dataName) {
  if (isRegularFile(dataName + ".index")) return true;
  const std::string extension = formatExtensionOf(dataName);
  // For a.bin.ez this tests a.bin.track. A name without a known format extension has only the
  // .index form.
  return !extension.empty() && isRegularFile(restoredName(dataName, extension) + ".track");
}

std::string findCompressedCopy(const std::string& name, const FileLocator& locate, std::vector<std::string>& tried) {
  std::string withoutIndex;
  for (const CompressedFormat* row : compressedCopyOrder()) {
    const std::string extension = row->extension();
    tried.push_back(name + extension);
    const std::string found = locate(name + extension);
    if (found.empty()) continue;
    if (hasIndexFile(found)) return found;
    // Only the first copy without an index is remembered, and a later format that has its index
    // still wins over it.
    if (withoutIndex.empty()) withoutIndex = found;
  }
  return withoutIndex;
}

bool isSheetName(const std::string& name) { return nameEndsWith(name, ".cue") || nameEndsWith(name, ".ccd"); }

std::string readRequiredSheet(const std::string& sheetName) {
  const std::optional<std::string> text = readSheetText(sheetName);
  // An empty sheet still counts as read, since the optional then holds an empty string.
  if (!text || !isRegularFile(sheetName)) {
    throwError(site::imageFileMissing, "Cannot open file: " + sheetName, whyCannotOpen(sheetName));
  }
  return *text;
}

std::vector<DiscFile> listDiscFiles(const std::string& sheetName, bool wholeImageEcm, std::vector<Exception>* missing) {
  // Tested before the sheet is read, so a control file is never required to be readable text here.
  if (nameEndsWith(sheetName, ".ccd")) return controlFileImage(sheetName, missing);
  return listDiscFiles(sheetName, readRequiredSheet(sheetName), wholeImageEcm, missing);
}

std::vector<DiscFile> listDiscFiles(const std::string& sheetName, const std::string& sheetText, bool wholeImageEcm,
                                    std::vector<Exception>* missing) {
  if (nameEndsWith(sheetName, ".ccd")) return controlFileImage(sheetName, missing);
  CueParser sheet(sheetText, sheetName);
  sheet.parse();
  std::vector<DiscFile> files;
  if (sheet.getFileNames().empty()) {
    // No FILE line: the first line names the data file, joined to the sheet's folder.
    std::string data = sheet.getDataFileName();
    // Only a bare name is joined: g.bin beside /d/g.cue becomes /d/g.bin. The result is not looked
    // up on disk, so an absent file shows only when it is opened.
    if (data.find_first_of("/\\") == std::string::npos) {
      size_t slash = sheetName.rfind('/');
      if (slash == std::string::npos) slash = sheetName.rfind('\\');
      if (slash != std::string::npos) data = sheetName.substr(0, slash + 1) + data;
    }
    files.push_back(DiscFile{sheet.getDataFileName(), data, data, ""});
    return files;
  }
  const auto locate = [&](const std::string& name) { return locateSheetFile(sheetName, name); };
  for (size_t i = 0; i < sheet.getFileNames().size(); ++i) {
    const std::string& name = sheet.getFileNames()[i];
    const bool audio = sheet.getAudioFiles()[i];
    if (const std::string raw = locate(name); !raw.empty()) {
      files.push_back(DiscFile{name, raw, raw, audio ? kAudioFileFormat : ""});
      continue;
    }
    if (audio) {
      // This call must not return when missing is null, because the next line writes through that
      // pointer.
      if (!missing) reportMissingSheetFile(sheetName, name);
      missing->push_back(missingSheetFileError(sheetName, name));
      continue;
    }
    if (wholeImageEcm && sheet.getFileNames().size() == 1) {
      if (const std::string ecm = locate(name + ".ecm"); !ecm.empty()) {
        // The single name is settled, so the whole list is returned at once. The raw path drops
        // the four characters of .ecm from the path that was found.
        return {DiscFile{name, ecm.substr(0, ecm.size() - 4), ecm, ".ecm"}};
      }
    }
    std::vector<std::string> tried;
    const std::string copy = findCompressedCopy(name, locate, tried);
    if (copy.empty() && !missing) reportMissingSheetFile(sheetName, name, tried);
    if (copy.empty()) {
      missing->push_back(missingSheetFileError(sheetName, name, tried));
      continue;
    }
    files.push_back(compressedEntry(name, copy));
  }
  return files;
}

}  // namespace kestrum::discfiles
