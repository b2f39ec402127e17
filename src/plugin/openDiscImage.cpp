#include "plugin/openDiscImage.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/ImageDiscs.h"
#include "formats/Playlist.h"
#include "formats/openImage.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/HostProgram.h"
#include "platform/Settings.h"
#include "platform/SettingsBackend.h"
#include "platform/SharedLibrary.h"
#include "plugin/CDInterface.h"
#include "plugin/Lid.h"

namespace kestrum {

namespace {

constexpr const char* kChooserTitle = "Choose an image to run";

// A disc in the drive: the image opened and, for a playlist, which of its discs.
struct DiscInDrive {
  std::string image;
  std::size_t disc = 0;
  bool operator==(const DiscInDrive& other) const { return image == other.image && disc == other.disc; }
};

// The disc open before the last close, within this load of the library.
std::optional<DiscInDrive>& discOpenedBefore() {
  static std::optional<DiscInDrive> disc;
  return disc;
}

std::string& givenImageName() {
  static std::string name;
  return name;
}

// The disc of image that "disc" selects (a playlist's or a PBP's; 0 for any other image).
DiscInDrive withSettingsDisc(const std::string& image) {
  return {image, mayHoldSeveralDiscs(image) ? playlistDiscIndex(Settings::values["disc"], SIZE_MAX) : 0};
}

// A playlist, or a PBP of several discs: it shows its disc window at a re-open.
bool showsDiscWindow(const std::string& image) { return isPlaylistName(image) || !discLabels(image).empty(); }

// The first open: nothing to keep, and a cancel may end the host as it always could.
std::string askForImage() {
  if (!dialogs().interactive()) {
    // Nobody can answer a chooser here, and ending the host would lose the user's session.
    throwError(site::noImageToOpen, "No image to open: set autorun= to an image in " + settingsLocation());
  }
  for (;;) {
    const std::string& lastrun = Settings::values["lastrun"];
    if (auto picked = dialogs().chooseFile(kChooserTitle, imageFilePattern(), lastrun)) return *picked;
    const int answer = dialogs().choice(
        "You hit cancel or didn't pick a file.\nPick a different file? ('No' will end the program)", "No", "Yes");
    if (answer != 1) endHostProcess();
  }
}

// A playlist's (or a PBP's) disc window; nothing when the person asks for the chooser.
std::optional<DiscInDrive> askForDisc(const std::string& playlist, const DiscInDrive& kept) {
  const std::vector<std::string> labels = discLabels(playlist);
  const std::size_t current =
      kept.image == playlist ? kept.disc : playlistDiscIndex(Settings::values["disc"], labels.size());
  const DiscChoice choice = dialogs().chooseDisc("Choose the disc to play", labels, current);
  switch (choice.action) {
    case DiscChoice::Action::play:
      if (choice.disc >= labels.size()) return kept;
      Settings::values["disc"] = std::to_string(choice.disc + 1);
      return DiscInDrive{playlist, choice.disc};
    case DiscChoice::Action::pickImage:
      return std::nullopt;
    case DiscChoice::Action::keep:
      break;
  }
  return kept;
}

// A re-open: the disc to play now; cancelling any window keeps the disc that was open.
DiscInDrive chooseAtReopen(const std::string& named, const DiscInDrive& kept) {
  if (!dialogs().interactive()) return named.empty() ? kept : withSettingsDisc(named);
  // A playlist (or PBP of several discs) fixed by name, or the one played before when nothing
  // is fixed, shows its discs.
  const std::string playlist =
      showsDiscWindow(named) ? named : (named.empty() && showsDiscWindow(kept.image) ? kept.image : std::string());
  if (!playlist.empty()) {
    if (std::optional<DiscInDrive> chosen = askForDisc(playlist, kept)) return *chosen;
  } else if (!named.empty()) {
    return withSettingsDisc(named);
  }
  const std::optional<std::string> picked = dialogs().chooseFile(kChooserTitle, imageFilePattern(), Settings::values["lastrun"]);
  return picked ? withSettingsDisc(*picked) : kept;
}

// Opens it as the new openDisc; the disc a playlist really opened (out of range: its first)
// is what is remembered.
void openAs(const DiscInDrive& next) {
  Settings::values["lastrun"] = next.image;
  Settings::save();
  openDisc = new CDInterface();
  holdThisLibrary(true);  // released by closeDisc
  try {
    DiscSettings settings = discSettingsFromSettings();
    settings.image.playlistDisc = next.disc;
    openDisc->open(next.image, settings);
    openDisc->awaitHostAudio();
  } catch (...) {
    closeDisc();  // a half-built disc is never left for the exports to reach
    throw;
  }
}

DiscInDrive discInDrive(const std::string& image) { return {image, openDisc->disc->playlistDisc()}; }

}  // namespace

void openDiscImage() {
  closeDisc();
  std::string named = givenImageName();
  if (named.empty()) named = Settings::values["autorun"];
  const std::optional<DiscInDrive> before = discOpenedBefore();
  if (!before) {
    openAs(withSettingsDisc(named.empty() ? askForImage() : named));
    discOpenedBefore() = discInDrive(Settings::values["lastrun"]);
    return;
  }
  DiscInDrive next = *before;
  try {
    next = chooseAtReopen(named, *before);
  } catch (const Exception& e) {
    showError(e);  // a playlist that cannot be read any more: the disc that was open stays
  }
  try {
    openAs(next);
  } catch (const Exception& e) {
    if (next == *before) throw;
    // The game goes on with the disc it had; the player reads why the other did not open.
    showError(e);
    openAs(*before);
  }
  const DiscInDrive now = discInDrive(Settings::values["lastrun"]);
  if (!(now == *before)) driveLid().discChanged();
  discOpenedBefore() = now;
}

void setGivenImageName(const std::string& name) { givenImageName() = name; }

void forgetOpenedDiscs() {
  discOpenedBefore().reset();
  givenImageName().clear();
  driveLid().reset();
}

}  // namespace kestrum
