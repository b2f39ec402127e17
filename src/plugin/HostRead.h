#pragma once
// The guard of the exports that read the open disc's sectors: callDisc, with a read that fails
// told as the disc's ReadFailureReport decides (the first failure of the disc in a message box
// where a person is there and a window may wait, one line per damaged block else), once the
// disc's lock has been released. The host's answer is failure as for any error.
#include "plugin/CDInterface.h"
#include "plugin/DiscCall.h"
#include "plugin/ReadFailureReport.h"

namespace kestrum {

template <typename Result, typename Body>
Result callDiscRead(Result failure, bool mayShowBox, Body body) noexcept {
  ReadFailureNotice notice;
  const Result result = callDisc<Result>(ErrorDisplay::logLine, failure, [&]() -> Result {
    try {
      return body();
    } catch (const Exception& e) {
      if (!openDisc) throw;
      notice = openDisc->readFailed(e, mayShowBox);
      return failure;
    }
  });
  notice.show();
  return result;
}

}  // namespace kestrum
