#pragma once
// The guards of the exports that touch the open disc. Hosts differ in which thread calls what
// (an emulation thread reading sectors, an audio thread reading CD audio and asking for the
// drive status, a window thread opening and closing), so:
// - changeDisc (open, close, init, shutdown, unload) holds the disc exclusively: it waits for
//   the calls in progress to return, and while it runs every other call answers as without a
//   disc, at once;
// - useDisc (every other export) shares the disc with the calls on other threads: it gets the
//   open disc (null when there is none or it is being opened or closed) and never waits for a
//   call on another thread, nor for a change of disc. What such calls share inside the disc
//   has locks of its own (CDInterface: the host's sector buffer, the player; the drive: its
//   runs), none held across a decode but the caller's own.
// An error is shown after the guard is left, so that a message box never keeps another caller
// waiting.
//
// A message loop run inside changeDisc (the image chooser of CDRopen on Windows) may dispatch a
// host window's message that calls another export on the same thread: that call runs inside
// the change, with the disc as it is at that moment. Nothing on a thread of the plug-in's own
// (the audio callback, the read-ahead) ever enters these guards, so a change may wait for
// those threads.
#include "platform/ErrorDisplay.h"

namespace kestrum {

class CDInterface;

// The open disc for a call that shares it; null while none is open or one is being changed.
// Each enterShared is paired with a leaveShared of what it set locked to, on the same thread.
CDInterface* enterShared(bool& locked);
void leaveShared(bool locked);
void enterExclusive();
void leaveExclusive();

template <typename Result, typename Body>
Result useDisc(ErrorDisplay display, Result failure, Body body) noexcept {
  return callGuarded<Result>(display, failure, [&]() -> Result {
    struct Hold {
      bool locked = false;
      CDInterface* disc = enterShared(locked);
      ~Hold() { leaveShared(locked); }
    } hold;
    return body(hold.disc);
  });
}

template <typename Result, typename Body>
Result changeDisc(ErrorDisplay display, Result failure, Body body) noexcept {
  return callGuarded<Result>(display, failure, [&]() -> Result {
    struct Hold {
      Hold() { enterExclusive(); }
      ~Hold() { leaveExclusive(); }
    } hold;
    return body();
  });
}

}  // namespace kestrum
