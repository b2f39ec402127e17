// The configuration window on the Win32 API: the same texts, positions, initial states and
// actions as the FLTK window of the Linux build.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "base/Exception.h"
#include "platform/Dialogs.h"
#include "ui/About.h"
#include "ui/SettingText.h"
#include "platform/Settings.h"
#include "platform/ToolActions.h"

namespace kestrum {

std::string toolkitVersionText() { return ", Win32"; }

namespace {

const char* const kWindowClass = "KestrumCDRConfiguration";

// Control identifiers: the tool buttons are kToolBase + 2 x row (+1 for Decompress).
enum : int {
  kRepeatAll = 100,
  kRepeatOne,
  kPlayOne,
  kVolume,
  kCacheSize,
  kSubchannel,
  kCacheMode,
  kChoose,
  kClear,
  kAutorunLabel,
  kToolBase = 200,
};

struct ToolRow {
  int x;
  const char* label;
  const char* extension;
};
const ToolRow kToolRows[] = {
    {500, "ecm bz/track:", ".ebz"},     {620, "ecm lzma/track:", ".elzma"}, {140, "split ecm/track:", ".secm"},
    {260, "ecm lzo/track:", ".elzo"},   {380, "ecm z/track:", ".ez"},
};

std::string& setting(const char* key) { return Settings::values[key]; }

struct Window {
  HWND handle = nullptr;
  bool open = false;
  HFONT font = nullptr;
};
Window* current = nullptr;

HWND control(HWND parent, const char* kind, const char* text, DWORD style, int x, int y, int w, int h, int id,
             DWORD extended = 0) {
  HWND child = CreateWindowExA(extended, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(current->font), TRUE);
  return child;
}

void label(HWND parent, int x, int y, int w, int h, const char* text, int id = -1) {
  control(parent, "STATIC", text, SS_LEFT, x, y, w, h, id);
}

// A horizontal slider with its value beside it and its caption below, like FLTK's value slider.
void slider(HWND parent, int x, int y, const char* caption, int id, int maximum, int step, int value) {
  control(parent, "STATIC", std::to_string(value).c_str(), SS_CENTER | SS_SUNKEN, x, y, 40, 25, id + 1000);
  HWND bar = control(parent, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, x + 40, y, 300, 25, id);
  SendMessageA(bar, TBM_SETRANGE, FALSE, MAKELPARAM(0, maximum));
  SendMessageA(bar, TBM_SETLINESIZE, 0, step);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, step);
  SendMessageA(bar, TBM_SETPOS, TRUE, value);
  control(parent, "STATIC", caption, SS_CENTER, x, y + 25, 340, 20, -1);
}

void onSlider(HWND window, HWND bar) {
  const int id = GetDlgCtrlID(bar);
  int value = static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
  if (id == kCacheSize) {
    const int snapped = (value + 16) / 32 * 32;  // steps of 32 MB
    if (snapped != value) SendMessageA(bar, TBM_SETPOS, TRUE, snapped);
    value = snapped;
    setting("cachesize") = std::to_string(static_cast<long long>(value) * kSectorsPerMegabyte);
  } else {
    setting("volume") = std::to_string(value);
  }
  SetDlgItemTextA(window, id + 1000, std::to_string(value).c_str());
  Settings::save();
}

void onRepeat(HWND window, int id) {
  setting("repeat") = id == kRepeatAll ? "repeatAll" : id == kRepeatOne ? "repeatOne" : "playOne";
  Settings::save();
  for (int button : {kRepeatAll, kRepeatOne, kPlayOne}) {
    CheckDlgButton(window, button, button == id ? BST_CHECKED : BST_UNCHECKED);
  }
}

bool checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

// "Choose" and "Clear" do not save: the entry point saves once the window has closed.
void onChoose(HWND window) {
  for (;;) {
    if (auto picked = dialogs().chooseFile("Choose an image to run", kImagePattern, setting("lastrun"))) {
      setting("autorun") = *picked;
      SetDlgItemTextA(window, kAutorunLabel, autorunDisplayText(*picked).c_str());
      return;
    }
    if (dialogs().choice("You hit cancel or didn't pick a file.\nPick a different file?", "No", "Yes") != 1) return;
  }
}

// The tool reports its own errors; whatever it throws ends that run only, and the window stays.
void runTool(int id) {
  const ToolRow& row = kToolRows[(id - kToolBase) / 2];
  const auto& operation = (id - kToolBase) % 2 == 0 ? toolActions().compress : toolActions().decompress;
  if (!operation) {
    dialogs().alert("The compression tool is not available");
    return;
  }
  try {
    operation(row.extension);
  } catch (const Exception&) {
    // already shown where it was raised
  } catch (const std::exception& e) {
    dialogs().alert(e.what());
  } catch (...) {
    dialogs().alert("The compression tool failed");
  }
}

void onCommand(HWND window, int id) {
  switch (id) {
    case kRepeatAll:
    case kRepeatOne:
    case kPlayOne:
      return onRepeat(window, id);
    case kSubchannel:
      setting("subenable") = checked(window, id) ? "1" : "";
      Settings::save();
      return;
    case kCacheMode:
      setting("cachemode") = checked(window, id) ? "new" : "old";
      Settings::save();
      return;
    case kChoose:
      return onChoose(window);
    case kClear:
      setting("autorun").clear();
      SetDlgItemTextA(window, kAutorunLabel, autorunDisplayText("").c_str());
      return;
    case IDOK:
    case IDCANCEL:
      DestroyWindow(window);
      return;
    default:
      if (id >= kToolBase && id < kToolBase + 10) runTool(id);
  }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) onCommand(window, LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      if (lParam) onSlider(window, reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (current) current->open = false;
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void build(HWND w) {
  label(w, 20, 10, 340, 25, "CDDA Play Options:");
  const std::string repeat = setting("repeat");
  const struct {
    int y;
    const char* text;
    const char* name;
    int id;
  } repeats[] = {{35, "Repeat all tracks", "repeatAll", kRepeatAll},
                 {55, "Repeat one track", "repeatOne", kRepeatOne},
                 {75, "Play one track and stop", "playOne", kPlayOne}};
  for (const auto& r : repeats) {
    control(w, "BUTTON", r.text, BS_RADIOBUTTON | WS_TABSTOP, 20, r.y, 340, 20, r.id);
    if (repeat == r.name) CheckDlgButton(w, r.id, BST_CHECKED);
  }
  slider(w, 20, 105, "CDDA Volume", kVolume, 100, 1, static_cast<int>(leadingNumber(setting("volume"))));
  for (int row = 0; row < 5; ++row) {
    const ToolRow& r = kToolRows[row];
    label(w, r.x, 150, 100, 25, r.label);
    control(w, "BUTTON", "Compress", BS_PUSHBUTTON | WS_TABSTOP, r.x, 175, 100, 25, kToolBase + 2 * row);
    control(w, "BUTTON", "Decompress", BS_PUSHBUTTON | WS_TABSTOP, r.x, 205, 100, 25, kToolBase + 2 * row + 1);
  }
  label(w, 20, 150, 100, 25, "Autorun:");
  control(w, "BUTTON", "Choose", BS_PUSHBUTTON | WS_TABSTOP, 20, 175, 100, 25, kChoose);
  control(w, "BUTTON", "Clear", BS_PUSHBUTTON | WS_TABSTOP, 20, 205, 100, 25, kClear);
  control(w, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 320, 660, 25, IDOK);
  label(w, 380, 10, 340, 25, "Image Read Options:");
  control(w, "BUTTON", "Read subchannel data", BS_AUTOCHECKBOX | WS_TABSTOP, 380, 35, 340, 20, kSubchannel);
  if (!setting("subenable").empty()) CheckDlgButton(w, kSubchannel, BST_CHECKED);
  control(w, "BUTTON", "Alternative caching mode", BS_AUTOCHECKBOX | WS_TABSTOP, 380, 75, 340, 20, kCacheMode);
  if (setting("cachemode") == "new") CheckDlgButton(w, kCacheMode, BST_CHECKED);
  const long long cacheMegabytes = leadingInteger(setting("cachesize")) / kSectorsPerMegabyte;
  slider(w, 380, 105, "Cache size (MB)", kCacheSize, 768, 32,
         static_cast<int>(cacheMegabytes < 0 ? 0 : cacheMegabytes > 768 ? 768 : cacheMegabytes));
  label(w, 20, 235, 220, 25, "Autorun image:");
  control(w, "STATIC", autorunDisplayText(setting("autorun")).c_str(), SS_LEFT | SS_SUNKEN, 20, 260, 700, 55,
          kAutorunLabel);
}

}  // namespace

int runConfiguration() {
  if (headlessEnvironment()) {
    std::printf("KestrumCDR: no display; the configuration window cannot be shown\n");
    std::fflush(stdout);
    return 0;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);  // fails harmlessly when registered by an earlier call

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // not resizable
  RECT frame{0, 0, 740, 350};
  AdjustWindowRect(&frame, style, FALSE);
  Window window;
  window.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  current = &window;
  window.handle = CreateWindowExA(0, kWindowClass, "cdrKestrum Configuration", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
  if (!window.handle) {
    current = nullptr;
    dialogs().alert("The configuration window cannot be created");
    return 0;
  }
  window.open = true;
  build(window.handle);
  ShowWindow(window.handle, SW_SHOW);
  MSG message;
  while (window.open && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(window.handle, &message)) continue;  // Tab, Enter on OK
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  current = nullptr;
  Settings::save();
  return 0;
}

}  // namespace kestrum
