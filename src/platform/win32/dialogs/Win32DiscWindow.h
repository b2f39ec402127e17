#pragma once
// A playlist's disc window on the Win32 API: its discs in a list, the current one selected;
// "Play" (Enter, or a double click on a disc) plays the selected disc, "Other image..." asks
// for the chooser, "Keep" (Escape, or the window's close button) keeps the disc that is in.
// Modal: the window that was active (the host's) takes no input while it is shown.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace kestrum {

DiscChoice runWin32DiscWindow(const std::string& title, const std::vector<std::string>& discLabels,
                              std::size_t current);

}  // namespace kestrum
