// Dialogs on the Win32 API: message boxes, the common file dialog and a small progress
// window with a Cancel button. File names are in the system's code page.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/WindowedDialogs.h"

namespace kestrum {

namespace {

const char* const kBoxTitle = "KestrumCDR";

// "Text (*.{cue,bin})" gives the description "Text (*.{cue,bin})" and the filter "*.cue;*.bin";
// a plain "*.ebz" stays as it is.
std::string filterOf(const std::string& pattern) {
  const size_t open = pattern.find("*.{");
  const size_t close = pattern.find('}', open == std::string::npos ? 0 : open);
  std::string spec;
  if (open != std::string::npos && close != std::string::npos) {
    const std::string list = pattern.substr(open + 3, close - open - 3);
    size_t from = 0;
    for (;;) {
      const size_t comma = list.find(',', from);
      if (!spec.empty()) spec += ';';
      spec += "*." + list.substr(from, comma - from);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  } else {
    const size_t star = pattern.find('*');
    spec = star == std::string::npos ? "*.*" : pattern.substr(star);
    if (!spec.empty() && spec.back() == ')') spec.pop_back();
  }
  std::string filter = pattern;
  filter += '\0';
  filter += spec;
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

class Win32ProgressMeter : public ProgressMeter {
 public:
  Win32ProgressMeter(const std::string& title, const std::string& text) : started_(std::chrono::steady_clock::now()) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = meterProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kMeterClass;
    RegisterClassA(&windowClass);  // fails harmlessly when registered already
    window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kMeterClass, title.c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 420, 170,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window_) return;
    CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 390, 20, window_, nullptr, nullptr,
                    nullptr);
    bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 35, 390, 20, window_, nullptr, nullptr,
                           nullptr);
    SendMessageA(bar_, PBM_SETRANGE32, 0, 1000);
    times_ = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 62, 390, 20, window_, nullptr, nullptr,
                             nullptr);
    CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 160, 95, 100, 25, window_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), nullptr, nullptr);
    pump();
  }
  ~Win32ProgressMeter() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    pump();
  }

  void setProgress(float value) override {
    if (!shown()) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(value * 1000), 0);
    const double remaining = value > 0.001f ? elapsed / value - elapsed : 0;
    const std::string times = "Elapsed " + clockText(elapsed) + "   Remaining " + clockText(remaining);
    SetWindowTextA(times_, times.c_str());
    pump();
  }

  bool shown() const override { return window_ && IsWindow(window_); }

 private:
  // Lets the meter draw itself and notice a click on Cancel.
  static void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }

  HWND window_ = nullptr;
  HWND bar_ = nullptr;
  HWND times_ = nullptr;
  std::chrono::steady_clock::time_point started_;
};

class Win32Dialogs : public Dialogs {
 public:
  void message(const std::string& text) override {
    MessageBeep(MB_ICONINFORMATION);
    MessageBoxA(GetActiveWindow(), text.c_str(), kBoxTitle, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
  }
  void alert(const std::string& text) override {
    MessageBoxA(GetActiveWindow(), text.c_str(), kBoxTitle, MB_OK | MB_ICONWARNING | MB_TASKMODAL);
  }
  // The questions asked are No/Yes questions: button 0 is "No", button 1 is "Yes".
  int choice(const std::string& question, const std::string&, const std::string&) override {
    return MessageBoxA(GetActiveWindow(), question.c_str(), kBoxTitle, MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) ==
                   IDYES
               ? 1
               : 0;
  }
  std::optional<std::string> chooseFile(const std::string& title, const std::string& pattern,
                                        const std::string& startFile) override {
    std::vector<char> name(32768, '\0');
    if (startFile.size() < name.size()) startFile.copy(name.data(), startFile.size());
    const std::string filter = filterOf(pattern);
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = GetActiveWindow();
    request.lpstrFilter = filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = name.data();
    request.nMaxFile = static_cast<DWORD>(name.size());
    request.lpstrTitle = title.c_str();
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetOpenFileNameA(&request) || name[0] == '\0') return std::nullopt;
    return std::string(name.data());
  }
  std::unique_ptr<ProgressMeter> progress(const std::string& title, const std::string& text) override {
    return std::make_unique<Win32ProgressMeter>(title, text);
  }
  bool interactive() const override { return true; }
};

}  // namespace

std::unique_ptr<Dialogs> makeWindowedDialogs() { return std::make_unique<Win32Dialogs>(); }

}  // namespace kestrum
