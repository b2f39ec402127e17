#include "plugin/ReadFailureReport.h"

#include "drive/Disc.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"

namespace kestrum {

void ReadFailureNotice::show() const noexcept {
  if (!error_) return;
  if (kind_ == Kind::box) {
    logError(*error_);  // the log keeps every damaged block, the first one too
    showError(*error_);
  } else if (kind_ == Kind::line) {
    logError(*error_);
  }
}

ReadFailureNotice ReadFailureReport::failed(Disc& disc, const Exception& e, const CDTime& t, bool mayShowBox) {
  // Past the disc nothing was read: the host asked for a time that does not exist, each time.
  if (t >= disc.length()) return {ReadFailureNotice::Kind::line, e};
  if (!disc.damagedBlocks().firstFailure(disc.blockOf(t))) return {};
  Exception placed = disc.placedError(e, t);
  if (mayShowBox && !boxShown_.load() && dialogs().interactive() && !boxShown_.exchange(true)) {
    return {ReadFailureNotice::Kind::box, std::move(placed)};
  }
  return {ReadFailureNotice::Kind::line, std::move(placed)};
}

}  // namespace kestrum
