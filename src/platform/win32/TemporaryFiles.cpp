#include "platform/TemporaryFiles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/OpenTemporaries.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace kestrum {

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Six characters that differ from call to call and from process to process.
std::string randomPart() {
  static std::atomic<uint64_t> calls{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  uint64_t x = static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^
               (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // splitmix64's finaliser spreads every bit of the seed over the six characters.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string part(kTemporaryRandomLength, 'X');
  for (char& c : part) {
    c = kLetters[x % 62];
    x /= 62;
  }
  return part;
}

size_t lastSeparator(const std::string& name) { return name.find_last_of("/\\"); }

}  // namespace

bool TemporaryFile::create(const std::string& finalName) {
  discard();
  finalName_ = finalName;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = finalName + kTemporaryMarker + randomPart();
    // Opened without sharing its deletion: no other run can remove or rename it while it is
    // open, which is the lock that tells a live temporary from one left over. DELETE access
    // lets this handle rename it into place.
    const HANDLE file = CreateFileW(win32::wideOf(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<intptr_t>(file);
      name_ = name;
      noteTemporaryOpen(name_);
      return true;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error_ = systemErrorText(code);
      return false;
    }
  }
  error_ = systemErrorText(ERROR_FILE_EXISTS);
  return false;
}

bool TemporaryFile::write(const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const DWORD piece = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    DWORD put = 0;
    if (!WriteFile(handleOf(handle_), from, piece, &put, nullptr)) {
      error_ = systemErrorText(GetLastError());
      return false;
    }
    if (put == 0) {
      error_ = "nothing written";
      return false;
    }
    from += put;
    count -= put;
  }
  return true;
}

bool TemporaryFile::overwrite(uint64_t offset, const void* bytes, size_t count) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  bool written = true;
  while (count > 0 && written) {
    const DWORD piece = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    if (!WriteFile(handleOf(handle_), from, piece, &put, &at)) {
      error_ = systemErrorText(GetLastError());
      written = false;
    } else if (put == 0) {
      error_ = "nothing written";
      written = false;
    }
    from += put;
    offset += put;
    count -= put;
  }
  // A write at an offset moves the file pointer there: back to the end for the next write.
  LARGE_INTEGER none{};
  if (!SetFilePointerEx(handleOf(handle_), none, nullptr, FILE_END) && written) {
    error_ = systemErrorText(GetLastError());
    written = false;
  }
  return written;
}

bool TemporaryFile::syncToDisk() {
  if (FlushFileBuffers(handleOf(handle_))) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_INVALID_FUNCTION) return true;  // a file system that cannot be asked to
  error_ = systemErrorText(code);
  return false;
}

bool TemporaryFile::renameToFinal() {
  // The final name as a full wide path: the rename goes through the open handle, so the
  // file keeps its lock until it has its final name.
  const std::wstring wide = win32::wideOf(finalName_);
  const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::vector<wchar_t> full(fullLength + 1);
  const DWORD used = GetFullPathNameW(wide.c_str(), fullLength + 1, full.data(), nullptr);
  if (wide.empty() || fullLength == 0 || used == 0 || used > fullLength) {
    error_ = systemErrorText(GetLastError());
    return false;
  }
  std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + used * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = used * sizeof(wchar_t);
  std::copy(full.data(), full.data() + used, rename->FileName);
  if (!SetFileInformationByHandle(handleOf(handle_), FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    error_ = systemErrorText(GetLastError());
    return false;
  }
  noteTemporaryGone(name_);
  name_.clear();
  return true;
}

bool TemporaryFile::close() {
  if (handle_ == -1) return true;
  const HANDLE file = handleOf(handle_);
  handle_ = -1;
  if (CloseHandle(file)) return true;
  error_ = systemErrorText(GetLastError());
  return false;
}

void TemporaryFile::discard() {
  if (handle_ != -1) CloseHandle(handleOf(handle_));
  handle_ = -1;
  if (!name_.empty()) {
    DeleteFileW(win32::wideOf(name_).c_str());
    noteTemporaryGone(name_);
  }
  name_.clear();
}

size_t removeStaleTemporaries(const std::string& finalName) {
  const size_t separator = lastSeparator(finalName);
  const std::string folder = separator == std::string::npos ? "" : finalName.substr(0, separator + 1);
  const std::string prefix = finalName.substr(folder.size()) + kTemporaryMarker;
  std::vector<std::string> candidates;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(win32::wideOf(folder + prefix + "*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = win32::utf8Of(entry.cFileName);
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          name.size() == prefix.size() + kTemporaryRandomLength && name.compare(0, prefix.size(), prefix) == 0) {
        candidates.push_back(folder + name);
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  size_t removed = 0;
  // A temporary still being written is open without shared deletion: removing it fails.
  for (const auto& name : candidates) {
    if (DeleteFileW(win32::wideOf(name).c_str())) ++removed;
  }
  return removed;
}

}  // namespace kestrum
