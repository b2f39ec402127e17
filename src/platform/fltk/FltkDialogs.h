#pragma once
#include <memory>

#include "platform/Dialogs.h"

namespace kestrum {

// Dialogs as FLTK windows, for runs where a person sits at the display. When the display
// cannot be reached after all, each dialog falls back to a line on standard error (and the
// default answer), as the headless dialogs do.
std::unique_ptr<Dialogs> makeFltkDialogs();

// Opens the X display for FLTK unless it is open already; false when it cannot be opened.
// FLTK would end the whole process on such a failure, so every window goes through this first.
bool fltkDisplayReady();

}  // namespace kestrum
