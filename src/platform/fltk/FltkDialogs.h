#pragma once
#include <memory>

#include "platform/Dialogs.h"

namespace kestrum {

// Dialogs as FLTK windows, for runs where a person sits at the display.
std::unique_ptr<Dialogs> makeFltkDialogs();

}  // namespace kestrum
