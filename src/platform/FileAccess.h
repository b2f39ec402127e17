#pragma once
// Plain file access by descriptor, the same on every system: binary, never inherited by
// child processes, positioned reads that leave no shared file position behind, and a
// temporary file that replaces its final name in one step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::files {

// A descriptor for reading, or -1.
int openForReading(const std::string& name);
// The size of an open regular file; false for a folder or when it cannot be asked.
bool regularFileSize(int fd, uint64_t& size);
// Up to count bytes at offset, without moving a file position; bytes read, 0 at the end, -1 on error.
long long readAt(int fd, void* out, size_t count, uint64_t offset);
// Up to count bytes from the current position; bytes read, 0 at the end, -1 on error.
long long readSome(int fd, void* out, size_t count);
// Up to count bytes at the current position; bytes written or -1.
long long writeSome(int fd, const void* bytes, size_t count);
// The text of the last failure of the calls above.
std::string lastError();
// Closes fd unless it is -1; false when closing reports an error (data may not be written).
bool closeFile(int fd);

// Creates a new, empty file beside finalName under a name of its own (returned in tempName),
// open for writing with the permissions a newly created file gets; -1 on failure.
int createTemporaryBeside(const std::string& finalName, std::string& tempName);
// Everything written reaches the disk; true also where the file system cannot be asked to.
bool syncToDisk(int fd);
// Renames from to to, replacing a file of that name in one step.
bool replaceFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& name);

bool isRegularFile(const std::string& path);
// The size of the regular file of that name; 0 when it cannot be opened or is no regular file.
uint64_t sizeOfFile(const std::string& path);
// The names in a folder ("" is the current folder); empty when it cannot be read.
std::vector<std::string> namesInFolder(const std::string& folder);

}  // namespace kestrum::files
