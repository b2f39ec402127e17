#pragma once
// The guard of every export that touches the open disc: one caller at a time. Hosts differ in
// which thread calls what (an emulation thread reading sectors, an audio thread reading CD
// audio and the drive status, a window thread opening and closing), so every such export holds
// the plug-in's one lock for the whole call. The lock is released before an error is shown,
// so that a message box never keeps another caller waiting.
//
// The lock is recursive: a message loop run inside an export (the image chooser of CDRopen on
// Windows) may dispatch a host window's message that calls another export on the same thread.
// Nothing that runs on another thread of the plug-in's own (the audio callback, the decode-
// ahead workers) ever takes it, so an export may wait for those threads while holding it.
#include <mutex>

#include "platform/ErrorDisplay.h"

namespace kestrum {

std::recursive_mutex& discLock();

template <typename Result, typename Body>
Result callDisc(ErrorDisplay display, Result failure, Body body) noexcept {
  return callGuarded<Result>(display, failure, [&]() -> Result {
    std::lock_guard<std::recursive_mutex> hold(discLock());
    return body();
  });
}

}  // namespace kestrum
