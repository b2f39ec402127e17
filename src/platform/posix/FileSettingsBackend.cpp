#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "platform/RegularFile.h"
#include "platform/SettingsBackend.h"

namespace kestrum {

std::string defaultSettingsPath() {
  if (const char* explicitPath = std::getenv("KESTRUMCDR_SETTINGS"); explicitPath && *explicitPath) {
    return explicitPath;
  }
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/kestrumcdr/settings.ini";
}

std::string settingsLocation() { return defaultSettingsPath(); }

std::unique_ptr<SettingsBackend> makeDefaultSettingsBackend() {
  return std::make_unique<FileSettingsBackend>(defaultSettingsPath());
}

std::string FileSettingsBackend::escape(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FileSettingsBackend::unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '\\' || next == 'n' || next == 'r') {
        out += next == '\\' ? '\\' : (next == 'n' ? '\n' : '\r');
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

// A settings file is a few hundred bytes; anything this large is not one.
constexpr uint64_t kSettingsSizeLimit = 1 << 20;

// The settings file's text, read through the regular-file seam so that a FIFO or a device
// there never blocks. False when it cannot be read; missing then tells whether nothing has
// that name (the first run) and error says why otherwise.
bool readSettingsText(const std::string& path, std::string& text, bool& missing, std::string& error) {
  std::vector<uint8_t> bytes;
  missing = false;
  if (!readRegularFile(path, kSettingsSizeLimit, bytes, error)) {
    missing = !pathExists(path);
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

bool FileSettingsBackend::read(std::map<std::string, std::string>& values) {
  std::string text, error;
  bool missing = false;
  if (!readSettingsText(path_, text, missing, error)) {
    // A file that is there but cannot be read is said once; the settings stay at their
    // defaults, as on the first run.
    if (!missing) {
      std::fprintf(stderr, "KestrumCDR: the settings file %s cannot be read (%s); the defaults are used\n",
                   path_.c_str(), error.c_str());
    }
    return false;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = unescape(line.substr(eq + 1));
  }
  return true;
}

namespace {

bool makeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The file that path names at the end of its chain of symbolic links (which may not exist yet):
// a save replaces that file, and the links stay links. path itself when the chain is too long.
std::string followLinks(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return path;
}

}  // namespace

std::string FileSettingsBackend::merged(const std::string& oldText, const std::map<std::string, std::string>& values) {
  std::ostringstream text;
  std::set<std::string> written;
  if (oldText.empty()) {
    text << "# KestrumCDR settings: one key=value per line; \\\\, \\n and \\r are escapes in values.\n";
  }
  // The file's own lines in their order: comments, blank lines and keys this system does not
  // know stay as they are; a key it knows gets its new value in its place (every copy of it,
  // since the last one is the one read).
  size_t at = 0;
  while (at < oldText.size()) {
    size_t end = oldText.find('\n', at);
    const bool lineEnd = end != std::string::npos;
    if (!lineEnd) end = oldText.size();
    std::string line = oldText.substr(at, end - at);
    at = lineEnd ? end + 1 : end;
    const bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.pop_back();
    const size_t eq = line.find('=');
    const bool setting = !line.empty() && line[0] != '#' && eq != std::string::npos;
    const auto known = setting ? values.find(line.substr(0, eq)) : values.end();
    if (known != values.end()) {
      line = known->first + '=' + escape(known->second);
      written.insert(known->first);
    }
    text << line << (crlf ? "\r\n" : "\n");
  }
  for (const auto& [key, value] : values) {
    if (!written.count(key)) text << key << '=' << escape(value) << '\n';
  }
  return text.str();
}

bool FileSettingsBackend::write(const std::map<std::string, std::string>& values) {
  std::string oldText, error;
  bool missing = false;
  // What is there and cannot be read (a FIFO, a folder, a file without permission) is never
  // replaced: the save fails and it stays as it is.
  if (!readSettingsText(path_, oldText, missing, error) && !missing) return false;
  const std::string text = merged(oldText, values);

  // Written beside the file the links lead to and renamed over it, with that file's mode.
  const std::string target = followLinks(path_);
  if (!makeParentFolders(target)) return false;
  const std::string temporary = target + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat before {};
  const bool modeKept = ::stat(target.c_str(), &before) != 0 || ::fchmod(fd, before.st_mode & 07777) == 0;
  const bool written = modeKept && writeAll(fd, text) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kestrum
