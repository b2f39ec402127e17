/*
 * Looks through the child's own folder, then the given ones, reading just the header of each .chd
 * file and comparing its SHA-1 field with the wanted one. findParent fills one ParentSearch as it
 * goes, with matches, failures and a count, and where() turns that record into text for a message.
 * A file that fails to open or read is noted and the search goes on.
 */
#include "chd/ChdParentFinder.h"

#include <algorithm>
#include <cstring>

#include "platform/RegularFile.h"

namespace kestrum::chd {

namespace {

// "/discs/a.chd" gives "/discs", "/a.chd" keeps the root as "/", and a bare "a.chd" gives ".",
// which findParent and where() treat as the current folder.
std::string folderOf(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

bool hasChdExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".chd";
}

std::string joined(const std::string& folder, const std::string& name) {
  const char last = folder.empty() ? '/' : folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace

std::string ParentSearch::where() const {
  std::string text = "in ";
  for (size_t i = 0; i < folders.size(); ++i) {
    // Three folders read "a, b and c"; two read "a and b".
    if (i > 0) text += i + 1 == folders.size() ? " and " : ", ";
    text += folders[i] == "." ? "the current folder" : folders[i];
  }
  text += " (" + std::to_string(checked) + " CHD file" + (checked == 1 ? "" : "s") + " checked";
  for (const auto& file : unreadable) text += "; " + file;
  return text + ")";
}

ParentSearch findParent(const std::string& child, const uint8_t (&childHeader)[kHeaderSize], const Sha1& wanted,
                        const std::vector<std::string>& parentFolders) {
  ParentSearch search;
  search.folders.push_back(folderOf(child));
  for (const auto& folder : parentFolders) {
    // Folders are compared as spelled; an empty or repeated one is dropped, so its files are not
    // counted or listed twice.
    if (!folder.empty() && std::find(search.folders.begin(), search.folders.end(), folder) == search.folders.end()) {
      search.folders.push_back(folder);
    }
  }
  search.childHasIt = std::memcmp(childHeader + at::sha1, wanted.data(), wanted.size()) == 0;
  for (const auto& folder : search.folders) {
    std::vector<std::string> names = namesInFolder(folder == "." ? "" : folder);
    // Sorting makes the order of candidates within a folder independent of the order the listing
    // gives.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      if (!hasChdExtension(name)) continue;
      const std::string path = joined(folder, name);
      RegularFile file;
      if (!file.open(path)) {
        search.unreadable.push_back(path + " could not be read: " + file.error());
        continue;
      }
      uint8_t header[kHeaderSize];
      std::string error;
      if (file.readAt(0, header, sizeof(header), &error) != static_cast<int64_t>(sizeof(header))) {
        // Shorter than a header: no CHD at all, passed over as any other file.
        if (!error.empty()) search.unreadable.push_back(path + " could not be read: " + error);
        continue;
      }
      const bool version5 = isVersion5Header(header);
      // Compared before counting, so neither the child nor an exact copy of its header adds to
      // checked.
      if (std::memcmp(header, childHeader, kHeaderSize) == 0) continue;
      ++search.checked;
      // Other header versions count as checked but are not matched, as at::sha1 is applied to
      // version 5 headers here.
      if (!version5) continue;
      if (std::memcmp(header + at::sha1, wanted.data(), wanted.size()) == 0) search.candidates.push_back(path);
    }
  }
  return search;
}

}  // namespace kestrum::chd
