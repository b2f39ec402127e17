#include "ui/fltk/ConfigurationWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Radio_Round_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cctype>
#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <vector>

#include "audio/PlayerSettings.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "formats/openImage.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/fltk/FltkDialogs.h"
#include "platform/Settings.h"
#include "platform/ToolActions.h"
#include "ui/About.h"
#include "ui/RunToolAction.h"
#include "ui/SettingText.h"
#include "ui/ToolRowLayout.h"

namespace kestrum {

std::string toolkitVersionText() {
  // Fl::api_version() is the library actually loaded, as major * 10000 + minor * 100 + patch.
  const int version = Fl::api_version();
  std::ostringstream text;
  text << ", FLTK " << version / 10000 << '.' << version / 100 % 100 << '.' << version % 100;
  return text.str();
}

namespace {

std::string& setting(const char* key) { return Settings::values[key]; }

void textLabel(int x, int y, int w, int h, const char* text) {
  auto* label = new Fl_Box(x, y, w, h, text);
  label->box(FL_NO_BOX);
  label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
}

// The largest font size, up to the toolkit's normal one, at which the label's text fits its
// box on the lines it has room for.
Fl_Fontsize fittingSize(const Fl_Box& label) {
  Fl_Fontsize size = FL_NORMAL_SIZE;
  for (; size > 8; --size) {
    fl_font(label.labelfont(), size);
    const int room = label.w() - kLabelInset;
    int w = room;
    int h = 0;
    fl_measure(label.label(), w, h, 0);
    if (w <= room && h <= label.h()) break;
  }
  return size;
}

// Which fonts a window gets depends on the display: with wider ones "split ecm/track:"
// wraps to a second line that runs into the slider caption above it. Every text label gets
// a size at which it fits, the same for all labels of one row (the tool row's captions).
// Measuring needs the display's fonts, so nothing changes without one.
void fitTextLabels(Fl_Group& window) {
  if (!fl_display) return;
  std::map<int, Fl_Fontsize> rowSize;  // by the labels' y
  std::vector<Fl_Box*> labels;
  for (int i = 0; i < window.children(); ++i) {
    auto* label = dynamic_cast<Fl_Box*>(window.child(i));
    if (!label || label->box() != FL_NO_BOX || !label->label()) continue;
    labels.push_back(label);
    const Fl_Fontsize size = fittingSize(*label);
    auto row = rowSize.emplace(label->y(), size).first;
    if (size < row->second) row->second = size;
  }
  for (Fl_Box* label : labels) label->labelsize(rowSize[label->y()]);
}

void onRepeat(Fl_Widget* widget, void* data) {
  auto& dialog = *static_cast<ConfigurationDialog*>(data);
  auto* pressed = static_cast<Fl_Button*>(widget);
  pressed->value(1);
  setting("repeat") = pressed == dialog.repeatAllButton   ? "repeatAll"
                      : pressed == dialog.repeatOneButton ? "repeatOne"
                                                          : "playOne";
  Settings::save();
  for (Fl_Button* other : {dialog.repeatAllButton, dialog.repeatOneButton, dialog.playOneButton}) {
    if (other == pressed) continue;
    other->clear_changed();
    other->value(0);  // redraws only when the state really changes
  }
}

Fl_Button* repeatButton(int y, const char* text, const std::string& current, const char* name,
                        ConfigurationDialog& dialog) {
  auto* button = new Fl_Radio_Round_Button(20, y, 340, 20, text);
  button->down_box(FL_ROUND_DOWN_BOX);
  button->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  button->value(current == name ? 1 : 0);
  button->callback(onRepeat, &dialog);
  return button;
}

Fl_Value_Slider* slider(int x, int y, const char* text, double maximum, double step) {
  auto* s = new Fl_Value_Slider(x, y, 340, 25, text);
  s->type(FL_HOR_NICE_SLIDER);
  s->align(FL_ALIGN_BOTTOM);
  s->bounds(0, maximum);
  s->step(step);
  return s;
}

void onVolume(Fl_Widget* widget, void*) {
  std::ostringstream text;
  text << static_cast<Fl_Value_Slider*>(widget)->value();
  setting("volume") = text.str();
  Settings::save();
}

void onCacheSize(Fl_Widget* widget, void*) {
  const double megabytes = static_cast<Fl_Value_Slider*>(widget)->value();
  setting("cachesize") = std::to_string(static_cast<long long>(megabytes * kSectorsPerMegabyte));
  Settings::save();
}

void onSubchannel(Fl_Widget* widget, void*) {
  Settings::choose("subenable", static_cast<Fl_Button*>(widget)->value() ? "1" : "");
  Settings::save();
}

void onCacheMode(Fl_Widget* widget, void*) {
  setting("cachemode") = static_cast<Fl_Button*>(widget)->value() ? "new" : "old";
  Settings::save();
}

void showAutorun(ConfigurationDialog& dialog) {
  dialog.autorunLabel->copy_label(autorunDisplayText(setting("autorun")).c_str());
  dialog.autorunLabel->redraw();
}

// "Choose" and "Clear" do not save: the entry point saves once the window has closed.
void onChoose(Fl_Widget*, void* data) {
  auto& dialog = *static_cast<ConfigurationDialog*>(data);
  for (;;) {
    const std::optional<std::string> picked =
        dialogs().chooseFile("Choose an image to run", imageFilePattern(), setting("lastrun"));
    if (picked) {
      setting("autorun") = *picked;
      showAutorun(dialog);
      return;
    }
    const int again =
        dialogs().choice("You hit cancel or didn't pick a file.\nPick a different file?", "No", "Yes");
    if (again != 1) return;
  }
}

void onClear(Fl_Widget*, void* data) {
  auto& dialog = *static_cast<ConfigurationDialog*>(data);
  setting("autorun").clear();
  showAutorun(dialog);
}

// A Compress or Decompress button: the tool's operation for the format of its row.
template <std::function<void(const std::string&)> ToolActions::*Operation>
void runTool(Fl_Widget*, void* extension) {
  runToolAction(toolActions().*Operation, static_cast<const char*>(extension));
}

// The format's column: its label, Compress (off when this build cannot write it), Decompress.
void toolRow(const CompressedFormat& format) {
  const int x = toolrows::columnX(format.column);
  const auto extension = const_cast<char*>(format.extension());
  textLabel(x, toolrows::kTop, toolrows::kButtonWidth, 25, format.label);
  auto* compress = new Fl_Button(x, toolrows::kTop + 25, toolrows::kButtonWidth, 25, "Compress");
  compress->callback(runTool<&ToolActions::compress>, extension);
  if (!format.writable) compress->deactivate();
  auto* decompress = new Fl_Button(x, toolrows::kTop + 55, toolrows::kButtonWidth, 25, "Decompress");
  decompress->callback(runTool<&ToolActions::decompress>, extension);
}

}  // namespace

ConfigurationDialog::~ConfigurationDialog() { delete window; }

void buildConfigurationWindow(ConfigurationDialog& dialog) {
  // No position: the window manager places the window. The window is the current group
  // until end(), so every widget below becomes its child, in this order.
  const int width = toolrows::windowWidth();
  dialog.window = new Fl_Double_Window(width, 350, "cdrKestrum Configuration");

  textLabel(20, 10, 340, 25, "CDDA Play Options:");
  // What the player will do: an empty or unknown "repeat" repeats all, an empty "volume" is full.
  const std::string repeat = repeatModeName(repeatModeOf(setting("repeat")));
  dialog.repeatAllButton = repeatButton(35, "Repeat all tracks", repeat, "repeatAll", dialog);
  dialog.repeatOneButton = repeatButton(55, "Repeat one track", repeat, "repeatOne", dialog);
  dialog.playOneButton = repeatButton(75, "Play one track and stop", repeat, "playOne", dialog);

  auto* volume = slider(20, 105, "CDDA Volume", 100, 1);
  volume->value(volumePercent(setting("volume")));
  volume->callback(onVolume);

  for (const CompressedFormat& format : compressedFormats()) toolRow(format);

  textLabel(20, 150, 100, 25, "Autorun:");
  auto* choose = new Fl_Button(20, 175, 100, 25, "Choose");
  choose->callback(onChoose, &dialog);
  auto* clear = new Fl_Button(20, 205, 100, 25, "Clear");
  clear->callback(onClear, &dialog);

  auto* ok = new Fl_Return_Button(40, 320, width - 80, 25, "OK");
  ok->callback([](Fl_Widget*, void* window) { static_cast<Fl_Window*>(window)->hide(); }, dialog.window);

  textLabel(380, 10, 340, 25, "Image Read Options:");
  auto* subchannel = new Fl_Check_Button(380, 35, 340, 20, "Read subchannel data");
  subchannel->value(Settings::subchannelEnabled() ? 1 : 0);
  subchannel->callback(onSubchannel);
  auto* cacheMode = new Fl_Check_Button(380, 75, 340, 20, "Alternative caching mode");
  cacheMode->value(setting("cachemode") == "new" ? 1 : 0);
  cacheMode->callback(onCacheMode);

  auto* cacheSize = slider(380, 105, "Cache size (MB)", 768, 32);
  cacheSize->value(static_cast<double>(leadingInteger(setting("cachesize")) / kSectorsPerMegabyte));
  cacheSize->callback(onCacheSize);

  textLabel(20, 235, 220, 25, "Autorun image:");
  dialog.autorunText = autorunDisplayText(setting("autorun"));
  textLabel(20, 260, width - 40, 55, dialog.autorunText.c_str());
  dialog.autorunLabel = static_cast<Fl_Box*>(dialog.window->child(dialog.window->children() - 1));
  dialog.autorunLabel->box(FL_DOWN_BOX);

  dialog.window->end();
  fitTextLabels(*dialog.window);
}

int runConfiguration() {
  if (headlessEnvironment() || !fltkDisplayReady()) {
    std::printf("KestrumCDR: no display; the configuration window cannot be shown\n");
    std::fflush(stdout);
    return 0;
  }
  ConfigurationDialog dialog;
  buildConfigurationWindow(dialog);
  dialog.window->show();
  Fl::run();  // until no window is shown: the choosers and the tool's meter keep it going
  dialog.window->hide();
  delete dialog.window;
  dialog.window = nullptr;
  releaseDisplay();
  Settings::save();
  return 0;
}

}  // namespace kestrum
