// Dialogs on the Win32 API: message boxes, the common file dialog and a small progress
// window with a Cancel button. Texts and file names are UTF-8 inside, shown and chosen through
// the wide calls (a name outside the ANSI code page is chosen and shown as it is).
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/TextWrap.h"
#include "platform/WindowedDialogs.h"
#include "platform/win32/WideText.h"
#include "platform/win32/dialogs/Win32DiscWindow.h"
#include "platform/win32/dialogs/WindowClass.h"

namespace kestrum {

namespace {

const wchar_t* const kBoxTitle = L"KestrumCDR";

// Widest a character of the message font can be, in pixels, where the font cannot be measured:
// the box's usual font (9 point Segoe UI or Tahoma at 96 dpi) has no character wider than this.
constexpr int kWidestCharacter = 16;

// Measures text in the font the message boxes use; 0 widths where that font cannot be had, and
// the caller then counts kWidestCharacter per character.
class MessageFont {
 public:
  MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
    screen_ = GetDC(nullptr);
    if (screen_ == nullptr) return;
    font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font_ != nullptr) previous_ = SelectObject(screen_, font_);
  }
  ~MessageFont() {
    if (previous_ != nullptr) SelectObject(screen_, previous_);
    if (font_ != nullptr) DeleteObject(font_);
    if (screen_ != nullptr) ReleaseDC(nullptr, screen_);
  }
  MessageFont(const MessageFont&) = delete;
  MessageFont& operator=(const MessageFont&) = delete;

  int width(const std::string& text) const {
    const std::wstring wide = win32::wideOf(text);
    if (previous_ != nullptr) {
      SIZE size{};
      if (GetTextExtentPoint32W(screen_, wide.c_str(), static_cast<int>(wide.size()), &size)) return size.cx;
    }
    return static_cast<int>(wide.size()) * kWidestCharacter;
  }

 private:
  HDC screen_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// The text as the box shows it: lines no wider than fit a screen 800 pixels wide, measured in
// the box's own font (a long path would make the box wider than the screen, its button off it).
std::string boxText(const std::string& text) {
  const MessageFont font;
  return wrapText(text, kMessageTextRoom, [&font](const std::string& line) { return font.width(line); });
}

int messageBox(const std::string& text, UINT style) {
  return MessageBoxW(GetActiveWindow(), win32::wideOf(boxText(text)).c_str(), kBoxTitle, style | MB_TASKMODAL);
}

// "Text (*.{cue,bin})" gives the description "Text (*.{cue,bin})" and the filter "*.cue;*.bin";
// a plain "*.ebz" stays as it is.
std::string filterOf(const std::string& pattern) {
  const size_t open = pattern.find("*.{");
  const size_t close = pattern.find('}', open == std::string::npos ? 0 : open);
  std::string extensions;
  if (open != std::string::npos && close != std::string::npos) {
    const std::string list = pattern.substr(open + 3, close - open - 3);
    size_t from = 0;
    for (;;) {
      const size_t comma = list.find(',', from);
      if (!extensions.empty()) extensions += ';';
      extensions += "*." + list.substr(from, comma - from);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  } else {
    const size_t star = pattern.find('*');
    extensions = star == std::string::npos ? "*.*" : pattern.substr(star);
    if (!extensions.empty() && extensions.back() == ')') extensions.pop_back();
  }
  std::string filter = pattern;
  filter += '\0';
  filter += extensions;
  filter += '\0';
  filter += "All files";
  filter += '\0';
  filter += "*.*";
  filter += '\0';
  return filter;  // ends with the double NUL the dialog expects
}

std::string clockText(double seconds) {
  const long total = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

constexpr int kCancelId = 2;
const char* const kMeterClass = "KestrumCDRProgress";

LRESULT CALLBACK meterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_COMMAND && LOWORD(wParam) == kCancelId) || message == WM_CLOSE) {
    DestroyWindow(window);  // cancelled: the meter is no longer shown
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND child(HWND parent, const char* kind, const char* text, DWORD style, int x, int y, int w, int h, int id, HFONT font) {
  return win32::childControl(parent, kind, text, style, x, y, w, h, id, font);
}

// A modal window: the window that was active (the configuration window, or the host's) is
// disabled while the meter is shown, so that nothing else there is started meanwhile.
class Win32ProgressMeter : public ProgressMeter {
 public:
  Win32ProgressMeter(const std::string& title, const std::string& text)
      : windowClass_(kMeterClass, meterProcedure), started_(std::chrono::steady_clock::now()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    owner_ = GetActiveWindow();
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, 420, 140};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner_) GetWindowRect(owner_, &over);
    window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kMeterClass, title.c_str(), style,
                              over.left + (over.right - over.left - w) / 2, over.top + (over.bottom - over.top - h) / 2,
                              w, h, owner_, nullptr, win32::thisModule(), nullptr);
    if (!window_) return;
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    child(window_, "STATIC", text.c_str(), SS_LEFT | SS_NOPREFIX, 10, 10, 400, 25, -1, font);
    bar_ = child(window_, PROGRESS_CLASSA, "", 0, 10, 40, 400, 25, -1, font);
    SendMessageA(bar_, PBM_SETRANGE32, 0, 1000);
    times_ = child(window_, "STATIC", "", SS_LEFT, 10, 70, 400, 25, -1, font);
    child(window_, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 310, 105, 100, 25, kCancelId, font);
    if (owner_) EnableWindow(owner_, FALSE);
    ShowWindow(window_, SW_SHOW);
    refresh(0);
  }

  ~Win32ProgressMeter() override {
    if (owner_) EnableWindow(owner_, TRUE);  // before the meter goes, so that the owner gets the focus back
    if (IsWindow(window_)) DestroyWindow(window_);
    pump();
  }

  Win32ProgressMeter(const Win32ProgressMeter&) = delete;
  Win32ProgressMeter& operator=(const Win32ProgressMeter&) = delete;

  // The bar and the clocks are redrawn, and a click on Cancel noticed, when the whole
  // percentage changes and at least once a second: a fast run is not slowed by them and a
  // slow one does not look frozen.
  void setProgress(float value) override {
    if (!shown()) return;
    value = value < 0 ? 0 : value > 1 ? 1 : value;
    if (firstValue_ < 0) firstValue_ = value;
    value_ = value;
    if (static_cast<int>(value * 100) == percent_ &&
        std::chrono::steady_clock::now() - lastRefresh_ < std::chrono::seconds(1)) {
      return;
    }
    refresh(value);
  }

  bool shown() const override { return window_ && IsWindow(window_); }

 private:
  void refresh(float value) {
    percent_ = static_cast<int>(value * 100);
    lastRefresh_ = std::chrono::steady_clock::now();
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(value * 1000), 0);
    // The remaining time from the rate since the first value set, which need not be 0.
    const double elapsed = std::chrono::duration<double>(lastRefresh_ - started_).count();
    const double done = value_ - firstValue_;
    const std::string remaining = firstValue_ >= 0 && done > 0 ? clockText((1 - value_) * elapsed / done) : "--:--:--";
    const std::string times =
        std::to_string(percent_) + "%    Elapsed: " + clockText(elapsed) + "    Remaining: " + remaining;
    SetWindowTextA(times_, times.c_str());
    pump();
  }

  // Lets the meter draw itself and notice a click on Cancel.
  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {  // meant for the host's own loop
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  win32::WindowClass windowClass_;  // outlives the window
  HWND owner_ = nullptr;
  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  HWND times_ = nullptr;
  int percent_ = -1;
  float value_ = 0;
  float firstValue_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastRefresh_;
};

class Win32Dialogs : public Dialogs {
 public:
  // The information icon makes the box sound the system's information beep itself.
  void message(const std::string& text) override {
    messageBox(text, MB_OK | MB_ICONINFORMATION);
  }
  void alert(const std::string& text) override {
    messageBox(text, MB_OK | MB_ICONWARNING);
  }
  // The questions asked are No/Yes questions: button 0 is "No", button 1 is "Yes".
  int choice(const std::string& question, const std::string&, const std::string&) override {
    return messageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
  }
  std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                        const std::string& startFile) override {
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring start = win32::wideOf(startFile);
    if (start.size() < name.size()) start.copy(name.data(), start.size());
    const std::wstring filter = win32::wideOf(filterOf(pattern));
    const std::wstring wideTitle = win32::wideOf(title);
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetActiveWindow();
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = name.data();
    request.nMaxFile = static_cast<DWORD>(name.size());
    request.lpstrTitle = wideTitle.c_str();
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (GetOpenFileNameW(&request)) {
      if (name[0] == L'\0') return std::nullopt;
      return win32::utf8Of(name.data(), std::wcslen(name.data()));
    }
    // Not a cancel but a start file the dialog refuses (a name it cannot take): the user
    // would only ever see the question after a cancel. Once more without it.
    if (CommDlgExtendedError() != 0 && !startFile.empty()) return chooseFile(title, pattern, "");
    return std::nullopt;
  }
  DiscChoice chooseDisc(const std::string& title, const std::vector<std::string>& discLabels,
                        std::size_t current) override {
    return runWin32DiscWindow(title, discLabels, current);
  }
  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override {
    return std::make_unique<Win32ProgressMeter>(title, text);
  }
  bool interactive() const override { return true; }
};

}  // namespace

std::unique_ptr<Dialogs> makeWindowedDialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace kestrum
