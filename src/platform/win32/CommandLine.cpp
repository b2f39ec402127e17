#include "platform/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "platform/win32/WideText.h"

namespace kestrum {

std::vector<std::string> programArguments(int, char**) {
  // What is printed is UTF-8: a console shows it so; a file or pipe gets the bytes.
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::utf8Of(wide[i], std::wcslen(wide[i])));
  LocalFree(wide);
  return arguments;
}

}  // namespace kestrum
