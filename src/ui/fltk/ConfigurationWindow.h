#pragma once
// The configuration window: CD audio options, image reading options, the image opened
// automatically, and the buttons that start the track compression tool.
#include <string>

#include "ui/SettingText.h"

class Fl_Box;
class Fl_Button;
class Fl_Double_Window;

namespace kestrum {

// Lives on the stack of the configuration entry point while the window is open; the
// callbacks that need more than their own widget get it as user data.
struct ConfigurationDialog {
  ConfigurationDialog() = default;
  ~ConfigurationDialog();
  ConfigurationDialog(const ConfigurationDialog&) = delete;
  ConfigurationDialog& operator=(const ConfigurationDialog&) = delete;

  Fl_Double_Window* window = nullptr;
  Fl_Button* repeatAllButton = nullptr;
  Fl_Button* repeatOneButton = nullptr;
  Fl_Button* playOneButton = nullptr;
  Fl_Box* autorunLabel = nullptr;
  std::string autorunText;
};

// A label drawn inside its widget, aligned left, gets the widget's width less this: the
// toolkit keeps 3 pixels free on each side.
constexpr int kLabelInset = 6;

// Builds the window and its 30 widgets from the settings as they are now; saves nothing.
// With a display open, each text label's font size is chosen so that its text fits.
void buildConfigurationWindow(ConfigurationDialog& dialog);

// runConfiguration (ui/About.h) shows the window, runs the event loop until every window is
// closed, then saves the settings. Without a usable display it prints one line and leaves
// the settings alone.

}  // namespace kestrum
