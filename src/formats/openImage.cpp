#include "formats/openImage.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "base/CDTime.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "disc/SheetFiles.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/ImageName.h"
#include "formats/IsoFileSource.h"
#include "formats/PbpDiscSource.h"
#include "formats/Playlist.h"
#include "formats/RawFileSource.h"
#include "formats/openAtOnce.h"
#include "formats/openDiscFile.h"
#include "platform/Dialogs.h"

namespace kestrum {

namespace {

// The control file, else the cue sheet, beside an image of that base name; its text read
// once. None when neither is there (or it went away before it was read).
void takeSheetBeside(OpenedImage& image) {
  std::string sheet = findControlFile(image.baseName);
  if (sheet.empty()) sheet = findCueSheet(image.baseName);
  if (sheet.empty()) return;
  if (std::optional<std::string> text = readSheetText(sheet)) {
    image.sheetName = sheet;
    image.sheetText = std::move(*text);
  }
}

void openCompressedTrack(const std::string& name, const ImageSettings&, OpenedImage& image) {
  const CompressedFormat& row = *compressedFormatOf(name);
  image.sources.push_back(std::make_unique<CompressedTrackSource>(name, row));
  image.baseName = withoutFormatExtension(name, row.extension());
  takeSheetBeside(image);
}

void openEcmImage(const std::string& name, const ImageSettings&, OpenedImage& image) {
  image.sources.push_back(std::make_unique<EcmImageSource>(name));
  image.baseName = withoutFormatExtension(name, ".ecm");
  takeSheetBeside(image);
}

void openChd(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  image.sources.push_back(std::make_unique<ChdSource>(name, settings.chdParentFolders));
  image.baseName = name.substr(0, name.size() - 4);  // its tracks are its own: no sheet
}

// The files of the sheet, one source each. The whole disc must fit the disc times.
// The compressed tracks (whose opening restores a block) open side by side on helpers; the
// rest on this thread. Errors are raised in the sheet's order, as one open after another would.
void openSheetFiles(const std::string& name, const ImageSettings&, OpenedImage& image) {
  uint64_t sectors = 0;
  const std::vector<discfiles::DiscFile> files = discfiles::listDiscFiles(name, image.sheetText, true);
  std::vector<size_t> compressed;
  for (size_t i = 0; i < files.size(); ++i) {
    if (findCompressedFormat(files[i].format)) compressed.push_back(i);
  }
  std::vector<OpenedSource> early(files.size());
  if (compressed.size() > 1) {
    std::vector<OpenedSource> opened =
        openAtOnce(compressed.size(), [&](size_t k) { return openDiscFile(files[compressed[k]]); });
    for (size_t k = 0; k < compressed.size(); ++k) early[compressed[k]] = std::move(opened[k]);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const discfiles::DiscFile& file = files[i];
    if (early[i].error) std::rethrow_exception(early[i].error);
    image.sources.push_back(early[i].source ? std::move(early[i].source) : openDiscFile(file));
    sectors += image.sources.back()->sectorCount();
    if (sectors * kSectorSize > kMaxImageBytes) {
      const std::string& first = image.sources.front()->fileName();
      throwError(site::discTooLarge, "Image too large: " + first,
                 "its " + std::to_string(image.sources.size()) + " files hold more than " +
                     std::to_string(kMaxImageBytes) + " bytes together (" + file.path +
                     " reaches past it); disc times address at most " + std::to_string(kMaxImageBytes) +
                     " bytes (255:59:74)");
    }
  }
  if (image.sources.empty()) throwError(site::imageFileMissing, "No file to open");
}

void openControlFile(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  image.baseName = name.substr(0, name.size() - 4);
  // A control file that cannot be read leaves its .img a bare image.
  if (std::optional<std::string> text = readSheetText(name)) {
    image.sheetName = name;
    image.sheetText = std::move(*text);
  }
  openSheetFiles(name, settings, image);
}

void openCueSheet(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  image.baseName = name.substr(0, name.size() - 4);
  image.sheetName = name;
  image.sheetText = discfiles::readRequiredSheet(name);
  openSheetFiles(name, settings, image);
}

void openRawImage(const std::string& name, const ImageSettings&, OpenedImage& image) {
  image.sources.push_back(std::make_unique<RawFileSource>(name));
  image.baseName = withoutLastExtension(name);
  takeSheetBeside(image);
}

// An ISO image of 2048-byte sectors: one Mode 1 data track. A file named .iso that holds raw
// sectors is a raw image.
void openIsoImage(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  if (nameEndsWith(name, ".iso") && !IsoFileSource::recognises(name)) {
    openRawImage(name, settings, image);
    return;
  }
  image.sources.push_back(std::make_unique<IsoFileSource>(name));
  image.baseName = withoutLastExtension(name);
}

// The disc of a PBP that the settings select (its first when it holds fewer). Its later
// discs' .sub/.sbi/.m3s are "Game_2.sbi" and on, as collections name them.
void openPbp(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  auto source = std::make_unique<PbpDiscSource>(name, settings.playlistDisc);
  const std::size_t disc = source->disc();
  image.baseName = withoutLastExtension(name) + (disc == 0 ? "" : "_" + std::to_string(disc + 1));
  if (source->discCount() > 1) {
    image.playlistDiscs.assign(source->discCount(), name);
    image.playlistDisc = disc;
  }
  image.sources.push_back(std::move(source));
}

OpenedImage openImageOfKind(const std::string& name, const ImageSettings& settings);

// The disc the settings select, opened as its own image; its errors say which disc it is.
void openPlaylist(const std::string& name, const ImageSettings& settings, OpenedImage& image) {
  const std::vector<PlaylistDisc> discs = readPlaylist(name);
  const std::size_t index = settings.playlistDisc < discs.size() ? settings.playlistDisc : 0;
  ImageSettings discSettings = settings;
  discSettings.playlistDisc = 0;  // a disc named by a playlist opens as its first (a PBP's)
  try {
    image = openImageOfKind(discs[index].name, discSettings);
  } catch (Exception& e) {
    e.addMessage("It is disc " + std::to_string(index + 1) + " of the playlist " + name + " (line " +
                 std::to_string(discs[index].line) + ")");
    throw;
  }
  image.playlistDiscs.clear();
  for (const PlaylistDisc& disc : discs) image.playlistDiscs.push_back(disc.name);
  image.playlistDisc = index;
}

// What stands for the compressed formats' extensions in a kind's list of them.
constexpr const char* kCompressedExtensions = "*";

struct ImageKind {
  const char* kind;
  bool (*recognises)(const std::string& name);
  void (*open)(const std::string& name, const ImageSettings& settings, OpenedImage& image);
  // The extensions the file choosers offer for the kind, without their dots and comma-separated
  // (kCompressedExtensions: each compressed format's, in the window's order); null for none.
  const char* offered;
  int offeredPlace;  // where they stand in the choosers' pattern, 0 first
};

// In the order names are tried; the first that recognises a name opens it.
const ImageKind kImageKinds[] = {
    {"playlist", isPlaylistName, openPlaylist, "m3u", 6},
    {"pbp", pbp::isPbpName, openPbp, "pbp", 7},
    {"compressed track", [](const std::string& n) { return compressedFormatOf(n) != nullptr; }, openCompressedTrack,
     kCompressedExtensions, 5},
    {"ecm image", [](const std::string& n) { return nameEndsWith(n, ".ecm"); }, openEcmImage, "ecm", 4},
    {"chd", [](const std::string& n) { return nameEndsWith(n, ".chd"); }, openChd, "chd", 3},
    {"control file", [](const std::string& n) { return nameEndsWith(n, ".ccd"); }, openControlFile, "ccd", 1},
    {"cue sheet", [](const std::string& n) { return nameEndsWith(n, ".cue"); }, openCueSheet, "cue", 0},
    {"iso", [](const std::string& n) { return nameEndsWith(n, ".iso") || IsoFileSource::recognisesByContent(n); },
     openIsoImage, nullptr, 0},
    {"raw image", [](const std::string&) { return true; }, openRawImage, "bin,img,bwi", 2},
};

// The compressed formats' extensions as the choosers offer them: by their column in the window.
std::string compressedExtensionsOffered() {
  std::vector<const CompressedFormat*> rows;
  for (const CompressedFormat& row : compressedFormats()) rows.push_back(&row);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const CompressedFormat* a, const CompressedFormat* b) { return a->column < b->column; });
  std::string names;
  for (const CompressedFormat* row : rows) names += std::string(names.empty() ? "" : ",") + row->name();
  return names;
}

const ImageKind& kindOf(const std::string& name) {
  for (const ImageKind& kind : kImageKinds) {
    if (kind.recognises(name)) return kind;
  }
  return kImageKinds[std::size(kImageKinds) - 1];
}

OpenedImage openImageOfKind(const std::string& name, const ImageSettings& settings) {
  OpenedImage image;
  kindOf(name).open(name, settings, image);
  return image;
}

}  // namespace

OpenedImage openImage(const std::string& name, const ImageSettings& settings) { return openImageOfKind(name, settings); }

const char* imageKindOf(const std::string& name) { return kindOf(name).kind; }

std::string imageFilePattern() {
  std::vector<const ImageKind*> offered;
  for (const ImageKind& kind : kImageKinds) {
    if (kind.offered) offered.push_back(&kind);
  }
  std::stable_sort(offered.begin(), offered.end(),
                   [](const ImageKind* a, const ImageKind* b) { return a->offeredPlace < b->offeredPlace; });
  std::string extensions;
  for (const ImageKind* kind : offered) {
    const bool compressed = std::string(kind->offered) == kCompressedExtensions;
    extensions += (extensions.empty() ? "" : ",") + (compressed ? compressedExtensionsOffered() : kind->offered);
  }
  return "Common image files (*.{" + extensions + "})";
}

}  // namespace kestrum
