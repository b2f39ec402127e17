/*
 * Shows a modal window with a list of discs and three buttons, and returns what the user chose.
 * The state lives on the stack of the function that runs the window, and the window procedure
 * reaches it through the window's user data. Buttons, a double-click and the close box all become
 * an answer, which fills the state and destroys the window; that in turn ends the message loop.
 * The window that was active is disabled meanwhile. When the window cannot be created, or a quit
 * message arrives first, a default DiscChoice is returned.
 */
#include "platform/win32/dialogs/Win32DiscWindow.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/WideText.h"
#include "platform/win32/dialogs/WindowClass.h"

namespace kestrum {

namespace {

const char* const kDiscWindowClass = "KestrumCDRDiscs";
// The list, then the buttons: Play is the window's default (Enter), Keep its cancel (Escape).
constexpr int kListId = 100;
constexpr int kPlayId = IDOK;
constexpr int kOtherId = 101;
constexpr int kKeepId = IDCANCEL;

struct DiscWindowState {
  HWND list = nullptr;
  DiscChoice choice;
  // Tells a choice the user made from a window that went away without one.
  bool answered = false;
};

void answer(HWND window, DiscWindowState& state, DiscChoice::Action action) {
  if (action == DiscChoice::Action::play) {
    const LRESULT line = SendMessageW(state.list, LB_GETCURSEL, 0, 0);
    if (line == LB_ERR) return;  // nothing selected: nothing to play yet
    // The list has no sort style and is filled in label order, so the line number is also the
    // index into discLabels.
    state.choice.disc = static_cast<std::size_t>(line);
  }
  state.choice.action = action;
  state.answered = true;
  DestroyWindow(window);
}

LRESULT CALLBACK discWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive during CreateWindowExW, before the state is attached, hence the
  // checks below.
  auto* state = reinterpret_cast<DiscWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (state && message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case kPlayId: answer(window, *state, DiscChoice::Action::play); return 0;
      case kOtherId: answer(window, *state, DiscChoice::Action::pickImage); return 0;
      case kKeepId: answer(window, *state, DiscChoice::Action::keep); return 0;
      case kListId:
        if (HIWORD(wParam) == LBN_DBLCLK) answer(window, *state, DiscChoice::Action::play);
        return 0;
      default: break;
    }
  }
  if (message == WM_CLOSE) {
    if (state) answer(window, *state, DiscChoice::Action::keep);
    return 0;
  }
  // IsDialogMessageW asks this to find the button Enter presses while the list has the focus; a
  // window of its own class has to answer it itself.
  if (message == DM_GETDEFID) return MAKELRESULT(kPlayId, DC_HASDEFID);
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND wideChild(HWND parent, const wchar_t* kind, const std::wstring& text, DWORD style, int x, int y, int w, int h,
               int id, HFONT font, DWORD extendedStyle = 0) {
  HWND made = CreateWindowExW(extendedStyle, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::thisModule(), nullptr);
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return made;
}

}  // namespace

DiscChoice runWin32DiscWindow(const std::string& title, const std::vector<std::string>& discLabels,
                              std::size_t current) {
  constexpr int kWidth = 420, kRowHeight = 18, kMargin = 10, kButtonHeight = 25;
  const win32::WindowClass windowClass(kDiscWindowClass, discWindowProcedure);  // outlives the window
  // Room for 2 to 8 lines, the rest scrolls: 3 discs give a list 58 high and a client area of 58 +
  // 25 + 30 = 113; 12 discs get 8 lines, 148 high.
  const int rows = static_cast<int>(std::clamp<std::size_t>(discLabels.size(), 2, 8));
  const int listHeight = rows * kRowHeight + 4;
  const int height = listHeight + kButtonHeight + 3 * kMargin;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, kWidth, height};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HWND owner = GetActiveWindow();
  RECT over{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &over);
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, win32::wideOf(kDiscWindowClass).c_str(),
                                win32::wideOf(title).c_str(), style, over.left + (over.right - over.left - w) / 2,
                                over.top + (over.bottom - over.top - h) / 2, w, h, owner, nullptr,
                                win32::thisModule(), nullptr);
  if (!window) return {};
  DiscWindowState state;
  // Attached before the controls are made and before the loop runs, so every click finds it.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  state.list = wideChild(window, L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                         kMargin, kMargin, kWidth - 2 * kMargin, listHeight, kListId, font, WS_EX_CLIENTEDGE);
  for (const std::string& label : discLabels) {
    SendMessageW(state.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(win32::wideOf(label).c_str()));
  }
  if (!discLabels.empty()) SendMessageW(state.list, LB_SETCURSEL, std::min(current, discLabels.size() - 1), 0);
  const int y = 2 * kMargin + listHeight;
  wideChild(window, L"BUTTON", L"Other image...", BS_PUSHBUTTON | WS_TABSTOP, kMargin, y, 130, kButtonHeight, kOtherId,
            font);
  wideChild(window, L"BUTTON", L"Keep", BS_PUSHBUTTON | WS_TABSTOP, kWidth - 2 * kMargin - 200, y, 90, kButtonHeight,
            kKeepId, font);
  wideChild(window, L"BUTTON", L"Play", BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - kMargin - 100, y, 100, kButtonHeight,
            kPlayId, font);
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(state.list);
  MSG message;
  // Ends once answer() has destroyed the window, since no quit message is posted for that.
  while (IsWindow(window)) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {  // meant for the host's own loop: the disc stays, the quit goes on
      PostQuitMessage(static_cast<int>(message.wParam));
      if (IsWindow(window)) DestroyWindow(window);
      break;
    }
    if (got < 0) break;
    if (IsDialogMessageW(window, &message)) continue;  // Tab, Enter, Escape
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (owner) {
    // Enabled first, because a disabled window cannot take the activation back.
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  if (!state.answered) return {};
  return state.choice;
}

}  // namespace kestrum
