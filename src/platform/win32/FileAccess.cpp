// File access on Windows: C runtime descriptors in binary mode over Win32 handles. File
// names are in the system's code page, as hosts pass them.
#include "platform/FileAccess.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace kestrum::files {

namespace {

// The last failure of this thread: a C runtime errno or a Windows error code. Plain values:
// a thread_local with a destructor would pin the DLL in the host for good.
thread_local int failedErrno = 0;
// Nonzero when the last failure came from Win32; lastError uses this to choose between the two.
thread_local DWORD failedCode = 0;

// Call it before anything else can change errno. Clearing the other value makes the newest failure
// the one reported.
void noteErrno() {
  failedErrno = errno;
  failedCode = 0;
}

void noteWin32(DWORD code) {
  failedCode = code;
  failedErrno = 0;
}

// The handle still belongs to the descriptor, so it is closed through closeFile and not with
// CloseHandle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Win32 reads and writes take 32-bit counts.
DWORD clampCount(size_t count) { return count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count); }

}  // namespace

// Binary mode keeps the C runtime from translating line ends; _O_NOINHERIT keeps the descriptor
// out of child processes.
int openForReading(const std::string& name) {
  const int fd = _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) noteErrno();
  return fd;
}

// Sets size only when it returns true. Pipes and consoles are refused by their handle type.
bool regularFileSize(int fd, uint64_t& size) {
  const HANDLE h = handleOf(fd);
  LARGE_INTEGER length{};
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &length)) return false;
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

// Returns the bytes read, which may be fewer than count, 0 at the end of the file, or -1 with the
// error noted.
long long readAt(int fd, void* out, size_t count, uint64_t offset) {
  // The 64-bit offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(handleOf(fd), out, clampCount(count), &got, &where)) {
    const DWORD code = GetLastError();
    // A read at an explicit offset at or past the end fails with this code instead of succeeding
    // with 0 bytes.
    if (code == ERROR_HANDLE_EOF) return 0;
    noteWin32(code);
    return -1;
  }
  return got;
}

// Reads from the handle's current position and advances it, so it also serves input that has no
// offsets, such as a pipe.
long long readSome(int fd, void* out, size_t count) {
  DWORD got = 0;
  if (!ReadFile(handleOf(fd), out, clampCount(count), &got, nullptr)) {
    noteWin32(GetLastError());
    return -1;
  }
  return got;
}

// One call takes at most 1 GiB, so the caller must loop: 3 GiB needs at least three calls.
long long writeSome(int fd, const void* bytes, size_t count) {
  DWORD put = 0;
  if (!WriteFile(handleOf(fd), bytes, clampCount(count), &put, nullptr)) {
    noteWin32(GetLastError());
    return -1;
  }
  return put;
}

std::string lastError() {
  if (failedCode == 0) return std::strerror(failedErrno);
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, failedCode, 0,
                                 text, sizeof text, nullptr);
  std::string message = n ? std::string(text, n) : "Windows error " + std::to_string(failedCode);
  // System messages end in a full stop and a line break, which would spoil a sentence built around
  // them.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// A negative descriptor counts as already closed.
bool closeFile(int fd) { return fd < 0 || _close(fd) == 0; }

int createTemporaryBeside(const std::string& finalName, std::string& tempName) {
  static unsigned counter = 0;
  const unsigned long seed = GetCurrentProcessId() ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a.bin" the first name is "a.bin.kestrum-", the seed, then "-1"; the counter goes on
    // rising across calls.
    const std::string name = finalName + ".kestrum-" + std::to_string(seed) + "-" + std::to_string(++counter);
    // _O_EXCL makes the open fail on an existing name instead of taking over that file.
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      tempName = name;
      return fd;
    }
    // Only a taken name is worth another try. errno still holds the reason when noteErrno runs
    // below.
    if (errno != EEXIST) break;
  }
  noteErrno();
  return -1;
}

bool syncToDisk(int fd) {
  if (FlushFileBuffers(handleOf(fd))) return true;
  const DWORD code = GetLastError();
  noteWin32(code);
  return code == ERROR_INVALID_FUNCTION;  // a device that cannot be flushed
}

bool replaceFile(const std::string& from, const std::string& to) {
  // Without the replace flag an existing target would make the move fail; write-through waits
  // until the move has reached the disk.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  noteWin32(GetLastError());
  return false;
}

bool removeFile(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

bool isRegularFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder.empty() ? "." : folder;
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    // Nothing is filtered: subfolders and the entries "." and ".." are in the list too.
    names.emplace_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace kestrum::files
