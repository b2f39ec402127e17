#pragma once
#include <memory>

#include "platform/Dialogs.h"

namespace kestrum {

// Dialogs as FLTK windows, for runs where a person sits at the display. When the display
// cannot be reached after all, each dialog falls back to a line on standard error (and the
// default answer), as the headless dialogs do.
std::unique_ptr<Dialogs> makeFltkDialogs();

// Opens the X display for FLTK unless it is open already, and gives the widgets the plug-in's
// look (applyWidgetScheme); false when the display cannot be opened. FLTK would end the whole
// process on such a failure, so every window goes through this first.
bool fltkDisplayReady();

// Before a call that showed windows returns to the host: hides every window of the toolkit
// that is still shown, sends what the toolkit has buffered for the display and waits until the
// display has done it. The host's thread goes back to its own main loop, which never runs
// the toolkit's, so a request left in the buffer (an unmap, a destroy) would stay unsent and
// the window would stay on the screen, dead.
void releaseDisplay();

// The same without hiding other windows, after a dialog that may be shown over another window
// of the toolkit (a message box over the configuration window).
void flushDisplay();

}  // namespace kestrum
