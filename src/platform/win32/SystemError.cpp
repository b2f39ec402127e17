/*
 * Fetches the system's message for a code through the wide call and returns it trimmed, as UTF-8.
 */
#include "platform/win32/SystemError.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace kestrum {

std::string systemErrorText(unsigned long code) {
  wchar_t text[512] = {};
  // Inserts are ignored because no arguments are passed for them; on failure n is 0, leaving the
  // message empty.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr);
  std::string message = win32::utf8Of(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

}  // namespace kestrum
