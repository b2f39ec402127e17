/*
 * Answers what a name refers to, makes folders and moves files through the wide-character Windows
 * calls. The functions that change something return false with the system's text in error.
 */
#include "platform/PathFacts.h"

#include <windows.h>

#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace kestrum {

std::optional<FileIdentity> fileIdentityOf(const std::string& name) {
  // Backup semantics open folders too; nothing is read or written.
  const HANDLE file = CreateFileW(win32::wideOf(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  // The two halves form one 64-bit index: high 1 and low 2 give 0x100000002.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool isFolder(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(win32::wideOf(name).c_str());
  // The failure value has every bit set, so it would pass the folder test if it were not ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool makeFolder(const std::string& name, std::string& error) {
  if (CreateDirectoryW(win32::wideOf(name).c_str(), nullptr)) return true;
  error = systemErrorText(GetLastError());
  return false;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
  // An existing target is replaced. Copying is not allowed for, so a move to another volume fails.
  if (MoveFileExW(win32::wideOf(from).c_str(), win32::wideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  error = systemErrorText(GetLastError());
  return false;
}

}  // namespace kestrum
