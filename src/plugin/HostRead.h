#pragma once
// The guard of the exports that read the open disc's sectors: useDisc, with a read of t that
// fails told as the disc's ReadFailureReport decides (the first failure of the disc in a
// message box where a person is there and a window may wait, one line per damaged block else),
// once the guard has been left. The host's answer is failure as for any error.
#include <optional>

#include "base/CDTime.h"
#include "plugin/CDInterface.h"
#include "plugin/DiscCall.h"
#include "plugin/ReadFailureReport.h"

namespace kestrum {

template <typename Result, typename Body>
Result readDisc(Result failure, const std::optional<CDTime>& t, bool mayShowBox, Body body) noexcept {
  ReadFailureNotice notice;
  const Result result = useDisc<Result>(ErrorDisplay::logLine, failure, [&](CDInterface* disc) -> Result {
    try {
      return body(disc);
    } catch (const Exception& e) {
      if (!disc || !t) throw;
      notice = disc->readFailed(e, *t, mayShowBox);
      return failure;
    }
  });
  notice.show();
  return result;
}

}  // namespace kestrum
