#pragma once
// What the fuzz targets share: a private folder for the files each input is written to
// (made once per process with mkdtemp, in memory when /dev/shm exists, removed at exit),
// quiet headless dialogs, and the files and settings an input of the disc targets describes.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/CDTime.h"
#include "platform/HeadlessDialogs.h"
#include "platform/Settings.h"

namespace kestrum::fuzz {

inline void removeFolder(const std::string& folder) {
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

// The folder of this process; every file in it is removed by clearFolder and at exit.
inline const std::string& folder() {
  static const std::string path = [] {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/kestrum-fuzz-XXXXXX");
    if (!::mkdtemp(pattern.data())) std::abort();
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { removeFolder(removeAtExit); });
    return pattern;
  }();
  return path;
}

inline std::string file(const std::string& name) { return folder() + "/" + name; }

inline void clearFolder() {
  if (DIR* dir = ::opendir(folder().c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ::unlink(file(name).c_str());
    }
    ::closedir(dir);
  }
}

inline void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// The disc targets' input from byte 1 on: byte 1 turns subchannel reading on (bit 0) and the
// sector cache (bit 1); then files, each a name byte (an index into names) and a 16-bit
// little-endian length, then that many bytes. Raw image files are padded to whole sectors.
template <size_t N>
void writeInputFiles(const uint8_t* input, size_t size, const char* const (&names)[N]) {
  for (size_t at = 2; at + 3 <= size;) {
    const std::string name = names[input[at] % N];
    size_t length = input[at + 1] | size_t{input[at + 2]} << 8;
    at += 3;
    length = std::min(length, size - at);
    std::vector<uint8_t> bytes(input + at, input + at + length);
    at += length;
    if (name == "game.bin" || name == "game.img" || name == "track2.bin") {
      bytes.resize((bytes.size() + kSectorSize - 1) / kSectorSize * kSectorSize);
    }
    writeBytes(file(name), bytes.data(), bytes.size());
  }
  Settings::values["subenable"] = (input[1] & 1) ? "1" : "";
  Settings::values["cachemode"] = (input[1] & 2) ? "new" : "old";
  Settings::values["cachesize"] = "4";
}

inline void quietDialogs() {
  ::setenv("KESTRUMCDR_HEADLESS", "1", 1);
  if (auto* headless = headlessDialogs()) {
    headless->quiet = true;
    headless->log.clear();
  }
}

// What every disc target does with an input first: nothing for one too short or too large
// (false), else quiet dialogs, an empty folder and the input's files and settings written.
template <size_t N>
bool takeDiscInput(const uint8_t* input, size_t size, const char* const (&names)[N]) {
  if (size < 2 || size > (1u << 20)) return false;
  quietDialogs();
  clearFolder();
  writeInputFiles(input, size, names);
  return true;
}

}  // namespace kestrum::fuzz
