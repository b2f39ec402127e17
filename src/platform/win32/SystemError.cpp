/*
 * Turns a Windows error code into one line of text that can be placed inside a longer message.
 */
#include "platform/win32/SystemError.h"

#include <windows.h>

namespace kestrum {

std::string systemErrorText(unsigned long code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  // n is 0 when the system has no text, which leaves message empty and selects the numbered form
  // below.
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

}  // namespace kestrum
