#pragma once
// How the plug-in tells of the sectors of an open disc that it cannot read. The host only
// learns that a read failed (-1 or null) and often says no more than "not a valid PlayStation
// CD" or stalls, so the first failure of each open disc is shown to a person where one is
// there: a message box naming the file, the place on the disc and the reason. Every damaged
// block besides gets one line on standard error, the first time it fails, however often it
// is read (DamagedBlocks). Where no person is there (headless, or a call that must not wait on
// a window) the first failure is a line too.
#include <atomic>
#include <optional>

#include "base/CDTime.h"
#include "base/Exception.h"

namespace kestrum {

class Disc;

// What to show of one failure: decided under the disc's lock, shown once it is released, so
// that a message box never keeps another caller of the plug-in waiting.
class ReadFailureNotice {
 public:
  enum class Kind { nothing, line, box };
  ReadFailureNotice() = default;
  ReadFailureNotice(Kind kind, Exception error) : kind_(kind), error_(std::move(error)) {}

  Kind kind() const { return kind_; }
  void show() const noexcept;

 private:
  Kind kind_ = Kind::nothing;
  std::optional<Exception> error_;
};

class ReadFailureReport {
 public:
  // The notice of a read of t from disc that failed with e. A person is asked only when
  // mayShowBox (a call on which a window may wait) and the dialogs reach one. Any thread.
  ReadFailureNotice failed(Disc& disc, const Exception& e, const CDTime& t, bool mayShowBox);

 private:
  std::atomic<bool> boxShown_{false};  // the disc's first failure has been shown to a person
};

}  // namespace kestrum
