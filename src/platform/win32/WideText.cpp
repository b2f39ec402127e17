#include "platform/win32/WideText.h"

#include <windows.h>

namespace kestrum::win32 {

namespace {

// Appends what length bytes of text say in codePage; false when they are not valid there.
bool append(std::wstring& out, UINT codePage, const char* text, int length) {
  const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int wide = MultiByteToWideChar(codePage, flags, text, length, nullptr, 0);
  if (wide <= 0) return false;
  const size_t at = out.size();
  out.resize(at + static_cast<size_t>(wide));
  MultiByteToWideChar(codePage, flags, text, length, out.data() + at, wide);
  return true;
}

// The bytes of the UTF-8 sequence a lead byte starts (0 for a byte that starts none).
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::wstring wideOf(const std::string& text) {
  std::wstring out;
  if (text.empty() || append(out, CP_UTF8, text.data(), static_cast<int>(text.size()))) return out;
  // Not UTF-8 as a whole: a folder's UTF-8 name joined to a name an ANSI sheet gave, for
  // example. Each valid UTF-8 sequence is taken as UTF-8, every other byte (with its trail
  // byte in a double-byte code page) in the ANSI code page.
  out.clear();
  for (size_t at = 0; at < text.size();) {
    const char* here = text.data() + at;
    const int length = sequenceLength(static_cast<unsigned char>(*here));
    if (length > 0 && at + static_cast<size_t>(length) <= text.size() && append(out, CP_UTF8, here, length)) {
      at += static_cast<size_t>(length);
      continue;
    }
    const int ansi = IsDBCSLeadByte(static_cast<BYTE>(*here)) && at + 1 < text.size() ? 2 : 1;
    if (!append(out, CP_ACP, here, ansi)) out += L'?';
    at += static_cast<size_t>(ansi);
  }
  return out;
}

std::string utf8Of(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int size = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string utf8Of(const std::wstring& text) { return utf8Of(text.data(), text.size()); }

}  // namespace kestrum::win32
