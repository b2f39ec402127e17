/*
 * Reads regular files at explicit offsets through a handle that open keeps only after ruling out
 * device names, folders, pipes and devices. The name is checked before CreateFileW and the handle
 * after it, since an ordinary-looking name can still lead to something else. After a successful
 * open, readAt, sizeNow and stampNow use the handle until close; a failed open leaves the object
 * closed with the reason in error_.
 */
#include "platform/RegularFile.h"

#include <windows.h>

#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"

namespace kestrum {

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Why an open handle cannot be read as an image; empty for a file on a disk.
std::string kindFault(HANDLE file) {
  switch (GetFileType(file)) {
    // Folders are of the disk type too, so the attributes still have to be checked below.
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: return "is a device, not a regular file";
    case FILE_TYPE_PIPE: return "is a pipe, not a regular file";
    default: return "is not a regular file";
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return systemErrorText(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "is a folder, not a file";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return "is a device, not a regular file";
  return "";
}

// When the query fails, stamp keeps its former contents.
bool stampOf(HANDLE file, RegularFile::Stamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  stamp.volume = info.dwVolumeSerialNumber;
  stamp.index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  stamp.size = uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  // Windows counts in units of 100 nanoseconds from 1601, so this number suits comparison with
  // another stamp made here, not use as a time since 1970.
  stamp.modified = static_cast<int64_t>(uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                        info.ftLastWriteTime.dwLowDateTime);
  return true;
}

// Names in the device namespace (\\.\C:, \\.\PhysicalDrive0, \\.\pipe\x) are never image files.
bool inDeviceNamespace(const std::string& name) {
  // Either slash is accepted in each place, so //./C: matches as well. \\server\share does not, as
  // its third character is not a dot.
  return name.size() >= 4 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/') &&
         name[2] == '.' && (name[3] == '\\' || name[3] == '/');
}

}  // namespace

bool RegularFile::open(const std::string& name) {
  close();
  missing_ = false;
  error_.clear();
  // Tested before the name reaches the system, because merely opening a pipe's name would already
  // connect to it.
  if (inDeviceNamespace(name)) {
    error_ = "is a device, not a regular file";
    return false;
  }
  // A folder cannot be opened without backup semantics; say what it is instead of
  // "Access denied".
  const DWORD attributes = GetFileAttributesW(win32::wideOf(name).c_str());
  // A failed query is not reported here; CreateFileW below meets the same name and supplies the
  // reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error_ = "is a folder, not a file";
    return false;
  }
  // Shared for everything, as a POSIX open would be: another program may go on writing,
  // renaming or removing the file while it is read.
  const HANDLE file = CreateFileW(win32::wideOf(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Either the file itself or a folder on the way to it does not exist; other failures, such as
    // a refused access, do not count as missing.
    missing_ = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error_ = systemErrorText(code);
    return false;
  }
  error_ = kindFault(file);
  LARGE_INTEGER length{};
  if (error_.empty() && !GetFileSizeEx(file, &length)) error_ = systemErrorText(GetLastError());
  if (!error_.empty()) {
    // The handle is not in handle_ yet, so close() would not release it.
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = static_cast<uint64_t>(length.QuadPart);
  stampOf(file, stamp_);
  name_ = name;
  return true;
}

// Harmless when nothing is open, which lets open begin with it.
void RegularFile::close() {
  if (handle_ != kNoHandle) CloseHandle(handleOf(handle_));
  handle_ = kNoHandle;
  size_ = 0;
  name_.clear();
}

// Returns the bytes read, fewer than count only when the file ends first, or -1 on an error, even
// if earlier pieces had arrived.
int64_t RegularFile::readAt(uint64_t offset, void* out, size_t count, std::string* error) const {
  if (const int injected = injectedReadError(offset, count)) {
    noteReadFailure();
    if (error) *error = systemErrorText(static_cast<unsigned long>(injected));
    return -1;
  }
  auto* target = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < count) {
    // The offset travels with each read: no file position is shared between threads.
    const uint64_t at = offset + done;
    // The 64-bit position is split in two: 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const size_t left = count - done;
    // ReadFile takes a 32-bit count, so large reads go in pieces of at most 1 GiB: 2.5 GiB takes
    // two full pieces and one of half a GiB.
    const DWORD piece = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(handleOf(handle_), target + done, piece, &got, &where)) {
      const DWORD code = GetLastError();
      // When a position is passed in OVERLAPPED, a read that starts at the end fails with this
      // code. It ends the loop like a read of zero bytes, and what was read before is returned.
      if (code == ERROR_HANDLE_EOF) break;
      noteReadFailure();
      if (error) *error = systemErrorText(code);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// Asks the system again, while size_ keeps the length found by open.
bool RegularFile::sizeNow(uint64_t& size) const {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(handleOf(handle_), &length)) return false;
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool RegularFile::stampNow(Stamp& now) const { return stampOf(handleOf(handle_), now); }

bool pathExists(const std::string& name) { return GetFileAttributesW(win32::wideOf(name).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Decided from the name and its attributes without opening anything; a missing name gives false.
bool isRegularFile(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(win32::wideOf(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) &&
         !inDeviceNamespace(name);
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder.empty() ? "." : folder;
  if (pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(win32::wideOf(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered an entry, so it is stored before the next one is asked
  // for. The entries . and .. are not filtered out.
  do {
    names.push_back(win32::utf8Of(entry.cFileName));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

bool removeFile(const std::string& name, std::string& error) {
  if (DeleteFileW(win32::wideOf(name).c_str())) return true;
  error = systemErrorText(GetLastError());
  return false;
}

}  // namespace kestrum
