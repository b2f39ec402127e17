/*
 * Registers window classes and creates child controls under the handle thisModule finds, so a
 * class is unregistered from the module it was registered in.
 */
#include "platform/win32/dialogs/WindowClass.h"

namespace kestrum::win32 {

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  // Looked up by an address inside this code, without adding a reference that would need
  // releasing.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&thisModule), &module);
  return module;
}

// Only the pointer to name is kept for the destructor, so the text must outlive the object.
WindowClass::WindowClass(const char* name, WNDPROC procedure) : name_(name) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = thisModule();
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = name;
  // False when this module already has a class of that name; the destructor then leaves that class
  // alone.
  registered_ = RegisterClassA(&windowClass) != 0;
}

WindowClass::~WindowClass() {
  if (registered_) UnregisterClassA(name_, thisModule());
}

HWND childControl(HWND parent, const char* kind, const char* text, DWORD style, int x, int y, int w, int h, int id,
                  HFONT font, DWORD extendedStyle) {
  HWND made = CreateWindowExA(extendedStyle, kind, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), thisModule(), nullptr);
  SendMessageA(made, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return made;
}

}  // namespace kestrum::win32
