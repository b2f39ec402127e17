#pragma once
// What the fuzz targets share: a private folder for the files each input is written to
// (made once per process with mkdtemp, in memory when /dev/shm exists, removed at exit),
// and quiet headless dialogs.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HeadlessDialogs.h"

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

inline void quietDialogs() {
  ::setenv("KESTRUMCDR_HEADLESS", "1", 1);
  if (auto* headless = headlessDialogs()) {
    headless->quiet = true;
    headless->log.clear();
  }
}

}  // namespace kestrum::fuzz
