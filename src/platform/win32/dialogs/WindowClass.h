#pragma once
// What the plug-in's own windows share on Windows: the module their code lives in (the plug-in
// DLL, not the host's program, so that their window classes go with the code when the host
// unloads the plug-in), their window classes, and their child controls.
#include <windows.h>

namespace kestrum::win32 {

HINSTANCE thisModule();

// A window class of this module with the dialog background and the arrow cursor, registered
// while the object lives.
class WindowClass {
 public:
  WindowClass(const char* name, WNDPROC procedure);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

 private:
  const char* name_;
  bool registered_;
};

// A visible child control of this module in parent, with font.
HWND childControl(HWND parent, const char* kind, const char* text, DWORD style, int x, int y, int w, int h, int id,
                  HFONT font, DWORD extendedStyle = 0);

}  // namespace kestrum::win32
