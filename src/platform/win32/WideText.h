#pragma once
// Text between the system's code and Windows' wide calls. Inside, every name and message is
// UTF-8; Windows is asked with the wide (UTF-16) calls, so that a name outside the ANSI code
// page (a Japanese game name) opens. Bytes that are not UTF-8 (a name from a cue sheet written
// in the ANSI code page, as older tools write Latin-1 names) are taken in that code page, as
// the ANSI calls took them, so such a name keeps opening, also joined to a UTF-8 folder.
#include <string>

namespace kestrum::win32 {

std::wstring wideOf(const std::string& text);
std::string utf8Of(const wchar_t* text, size_t length);
std::string utf8Of(const std::wstring& text);

}  // namespace kestrum::win32
