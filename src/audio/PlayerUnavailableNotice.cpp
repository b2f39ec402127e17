/*
 * Shows the reason through the dialogs once per notice object, and writes it to standard error
 * when that throws.
 */
#include "audio/PlayerUnavailableNotice.h"

#include <cstdio>

#include "platform/Dialogs.h"

namespace kestrum {

void PlayerUnavailableNotice::tell(const std::string& why) noexcept {
  if (told_) return;
  // Set before the message is shown, so a call made meanwhile, or after a failed message, returns
  // at once.
  told_ = true;
  const std::string text = "The plug-in cannot play CD audio itself: " + why +
                           "\nDiscs open and are read as usual, their audio tracks included.";
  try {
    dialogs().message(text);
  } catch (...) {
    std::fprintf(stderr, "KestrumCDR: %s\n", text.c_str());
  }
}

PlayerUnavailableNotice& processPlayerNotice() {
  static PlayerUnavailableNotice notice;
  return notice;
}

}  // namespace kestrum
