// The configuration window on the Win32 API: the same texts, positions, initial states and
// actions as the FLTK window of the Linux build.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "audio/PlayerSettings.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "formats/openImage.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/Settings.h"
#include "platform/ToolActions.h"
#include "platform/win32/WideText.h"
#include "platform/win32/dialogs/WindowClass.h"
#include "ui/About.h"
#include "ui/RunToolAction.h"
#include "ui/SettingText.h"
#include "ui/ToolRowLayout.h"

namespace kestrum {

// The Windows build's windows are the system's own: no toolkit library to name.
std::string toolkitVersionText() { return ""; }

namespace {

const char* const kWindowClass = "KestrumCDRConfiguration";

// Control identifiers. The tool buttons are kToolBase + 2 x (row of the format table), +1 for
// Decompress. A slider's value box is its identifier + kValueBox.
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
  kValueBox = 1000,
};

// FLTK draws a label inside its widget with 3 pixels free on the left.
constexpr int kLabelInset = 3;
constexpr int kCacheStep = 32;  // megabytes

std::string& setting(const char* key) { return Settings::values[key]; }

// What the window owns while it is open.
struct Window {
  HWND handle = nullptr;
  HWND owner = nullptr;  // the host's window, disabled while this one is open
  HFONT font = nullptr;
  bool open = false;
};
Window* current = nullptr;

// The owner gets its input back first, so that Windows activates it when this window goes.
void close(HWND window) {
  if (current && current->owner) EnableWindow(current->owner, TRUE);
  DestroyWindow(window);
}

HWND control(HWND parent, const char* kind, const char* text, DWORD style, int x, int y, int w, int h, int id,
             DWORD extended = 0) {
  return win32::childControl(parent, kind, text, style, x, y, w, h, id, current->font, extended);
}

// A text label as FLTK draws it: no box, the text left inside with word wrap, the block of
// lines centred vertically; "&" is a character like any other. Drawn by the window
// (WM_DRAWITEM); its text stays the control's own.
void label(HWND parent, int x, int y, int w, int h, const char* text, int id = -1, DWORD extended = 0) {
  control(parent, "STATIC", text, SS_OWNERDRAW, x, y, w, h, id, extended);
}

void drawLabel(const DRAWITEMSTRUCT& item) {
  wchar_t text[4096];
  const int length = GetWindowTextW(item.hwndItem, text, 4096);
  RECT room = item.rcItem;
  room.left += kLabelInset;
  room.right -= kLabelInset;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  const UINT format = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
  RECT lines = room;
  DrawTextW(item.hDC, text, length, &lines, format | DT_CALCRECT);
  const int free = (room.bottom - room.top) - (lines.bottom - lines.top);
  if (free > 0) room.top += free / 2;
  DrawTextW(item.hDC, text, length, &room, format);
}

// FLTK's value slider: a value box at the left, the slider beside it, the caption below.
void slider(HWND parent, int x, int y, const char* caption, int id, int maximum, int step, int value) {
  constexpr int kBoxWidth = 40;
  value = std::clamp(value, 0, maximum);
  control(parent, "STATIC", std::to_string(value).c_str(), SS_CENTER | SS_CENTERIMAGE | SS_SUNKEN, x, y, kBoxWidth,
          25, id + kValueBox);
  HWND bar = control(parent, TRACKBAR_CLASSA, "", TBS_HORZ | TBS_NOTICKS | WS_TABSTOP, x + kBoxWidth, y,
                     340 - kBoxWidth, 25, id);
  SendMessageA(bar, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageA(bar, TBM_SETRANGEMAX, FALSE, maximum);
  SendMessageA(bar, TBM_SETLINESIZE, 0, step);
  SendMessageA(bar, TBM_SETPAGESIZE, 0, step);
  SendMessageA(bar, TBM_SETPOS, TRUE, value);
  control(parent, "STATIC", caption, SS_CENTER | SS_NOPREFIX, x, y + 25, 340, 20, -1);
}

void onSlider(HWND window, HWND bar, int request) {
  if (request == TB_ENDTRACK) return;  // the move itself has been stored already
  const int id = GetDlgCtrlID(bar);
  int value = static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
  if (id == kCacheSize) {
    const int snapped = (value + kCacheStep / 2) / kCacheStep * kCacheStep;
    if (snapped != value) SendMessageA(bar, TBM_SETPOS, TRUE, snapped);
    value = snapped;
    setting("cachesize") = std::to_string(static_cast<long long>(value) * kSectorsPerMegabyte);
  } else {
    setting("volume") = std::to_string(value);
  }
  SetDlgItemTextA(window, id + kValueBox, std::to_string(value).c_str());
  Settings::save();
}

bool checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

void onRepeat(HWND window, int id) {
  CheckDlgButton(window, id, BST_CHECKED);
  setting("repeat") = id == kRepeatAll ? "repeatAll" : id == kRepeatOne ? "repeatOne" : "playOne";
  Settings::save();
  for (int other : {kRepeatAll, kRepeatOne, kPlayOne}) {
    if (other != id && checked(window, other)) CheckDlgButton(window, other, BST_UNCHECKED);
  }
}

void showAutorun(HWND window) {
  // The image's name as it is, whatever its letters (the setting is UTF-8).
  SetDlgItemTextW(window, kAutorunLabel, win32::wideOf(autorunDisplayText(setting("autorun"))).c_str());
  InvalidateRect(GetDlgItem(window, kAutorunLabel), nullptr, TRUE);
}

// "Choose" and "Clear" do not save: the entry point saves once the window has closed.
void onChoose(HWND window) {
  for (;;) {
    if (auto picked = dialogs().chooseFile("Choose an image to run", imageFilePattern(), setting("lastrun"))) {
      setting("autorun") = *picked;
      showAutorun(window);
      return;
    }
    if (dialogs().choice("You hit cancel or didn't pick a file.\nPick a different file?", "No", "Yes") != 1) return;
  }
}

// A Compress or Decompress button: the tool's operation for the format of its row.
void runTool(int id) {
  const CompressedFormat& format = compressedFormats()[static_cast<size_t>((id - kToolBase) / 2)];
  const auto& operation = (id - kToolBase) % 2 == 0 ? toolActions().compress : toolActions().decompress;
  runToolAction(operation, format.extension());
}

void onCommand(HWND window, int id) {
  switch (id) {
    case kRepeatAll:
    case kRepeatOne:
    case kPlayOne:
      return onRepeat(window, id);
    case kSubchannel:
      Settings::choose("subenable", checked(window, id) ? "1" : "");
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
      return showAutorun(window);
    case IDOK:      // the OK button, or Enter
    case IDCANCEL:  // Escape, as in the FLTK window
      return close(window);
    default:
      if (id >= kToolBase && id < kToolBase + 2 * static_cast<int>(compressedFormats().size())) runTool(id);
  }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) onCommand(window, LOWORD(wParam));
      return 0;
    case WM_HSCROLL:
      if (lParam) onSlider(window, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
      return 0;
    case WM_DRAWITEM:
      drawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CLOSE:
      close(window);
      return 0;
    case WM_DESTROY:
      if (current) current->open = false;
      // A close sent from another thread is handled inside GetMessage, which would then go
      // on waiting: a message of the thread's own wakes the loop to see the window gone.
      PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// The 30 widgets of the FLTK window in the same order, from the settings as they are now.
void build(HWND w) {
  label(w, 20, 10, 340, 25, "CDDA Play Options:");
  // What the player will do: an empty or unknown "repeat" repeats all, an empty "volume" is full.
  const std::string repeat = repeatModeName(repeatModeOf(setting("repeat")));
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
  slider(w, 20, 105, "CDDA Volume", kVolume, 100, 1, static_cast<int>(volumePercent(setting("volume"))));
  // A format's column: its label, Compress (off when this build cannot write it), Decompress.
  int row = 0;
  for (const CompressedFormat& format : compressedFormats()) {
    const int x = toolrows::columnX(format.column), top = toolrows::kTop, width = toolrows::kButtonWidth;
    label(w, x, top, width, 25, format.label);
    const DWORD off = format.writable ? 0 : WS_DISABLED;
    control(w, "BUTTON", "Compress", BS_PUSHBUTTON | WS_TABSTOP | off, x, top + 25, width, 25, kToolBase + 2 * row);
    control(w, "BUTTON", "Decompress", BS_PUSHBUTTON | WS_TABSTOP, x, top + 55, width, 25, kToolBase + 2 * row + 1);
    ++row;
  }
  const int windowWidth = toolrows::windowWidth();
  label(w, 20, 150, 100, 25, "Autorun:");
  control(w, "BUTTON", "Choose", BS_PUSHBUTTON | WS_TABSTOP, 20, 175, 100, 25, kChoose);
  control(w, "BUTTON", "Clear", BS_PUSHBUTTON | WS_TABSTOP, 20, 205, 100, 25, kClear);
  control(w, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 320, windowWidth - 80, 25, IDOK);
  label(w, 380, 10, 340, 25, "Image Read Options:");
  control(w, "BUTTON", "Read subchannel data", BS_AUTOCHECKBOX | WS_TABSTOP, 380, 35, 340, 20, kSubchannel);
  if (Settings::subchannelEnabled()) CheckDlgButton(w, kSubchannel, BST_CHECKED);
  control(w, "BUTTON", "Alternative caching mode", BS_AUTOCHECKBOX | WS_TABSTOP, 380, 75, 340, 20, kCacheMode);
  if (setting("cachemode") == "new") CheckDlgButton(w, kCacheMode, BST_CHECKED);
  const long long cacheMegabytes = leadingInteger(setting("cachesize")) / kSectorsPerMegabyte;
  slider(w, 380, 105, "Cache size (MB)", kCacheSize, 768, kCacheStep,
         static_cast<int>(std::clamp(cacheMegabytes, 0LL, 768LL)));
  label(w, 20, 235, 220, 25, "Autorun image:");
  // The sunken box of FLTK's down box is the control's edge, outside the text's room.
  label(w, 20, 260, windowWidth - 40, 55, autorunDisplayText(setting("autorun")).c_str(), kAutorunLabel, WS_EX_STATICEDGE);
}

// The font of the system's message boxes, as the other windows of the desktop use it.
HFONT messageFont() {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    if (HFONT font = CreateFontIndirectA(&metrics.lfMessageFont)) return font;
  }
  return nullptr;
}

// Runs the window's messages until it is closed. A WM_QUIT meant for the host ends the loop
// early and is handed on.
void runUntilClosed(Window& window) {
  MSG message;
  while (window.open) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got < 0) break;
    if (IsDialogMessageA(window.handle, &message)) continue;  // Tab, Enter, Escape
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  if (window.open) close(window.handle);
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
  const win32::WindowClass windowClass(kWindowClass, procedure);

  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // not resizable
  RECT frame{0, 0, toolrows::windowWidth(), 350};
  AdjustWindowRect(&frame, style, FALSE);
  Window window;
  window.font = messageFont();
  // The host's thread stays in here, so the window is modal for the host: the host's window
  // (the one active on this thread) owns it and takes no input meanwhile, as with a dialog,
  // since this loop would otherwise hand its clicks to the host while it waits for us.
  window.owner = GetActiveWindow();
  current = &window;
  // No position requested: Windows places the window.
  window.handle = CreateWindowExA(WS_EX_CONTROLPARENT, kWindowClass, "cdrKestrum Configuration", style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, window.owner,
                                  nullptr, win32::thisModule(), nullptr);
  if (window.handle) {
    window.open = true;
    build(window.handle);
    if (window.owner) EnableWindow(window.owner, FALSE);
    ShowWindow(window.handle, SW_SHOW);
    runUntilClosed(window);
  } else {
    dialogs().alert("The configuration window cannot be created");
  }
  current = nullptr;
  if (window.font) DeleteObject(window.font);
  Settings::save();  // stores a change of the automatic image
  return 0;
}

}  // namespace kestrum
