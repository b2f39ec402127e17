/*
 * Turns a command's operands into one flat list of discs, in operand order, with the names of each
 * folder sorted. A folder goes through the recursive search, which filters by the command's
 * purpose; a file named outright is only checked for being a disc image, so its kind may be one
 * that the same purpose passes over in a folder. A skipped operand sets the status, and the next
 * one is still taken.
 */
#include "commands/OperandList.h"

#include <algorithm>
#include <cstdio>

#include "commands/ExitStatus.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"
#include "platform/TemporaryFiles.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

// An empty folder counts as ending in a slash, so the name comes back unchanged: "" and "a.cue"
// give "a.cue", while "d" and "a.cue" give "d/a.cue".
std::string joined(const std::string& folder, const std::string& name) {
  const char last = folder.empty() ? '/' : folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// A file found in a folder that this command takes as a disc of its own.
bool takenFromFolder(DiscKind kind, OperandPurpose purpose) {
  switch (purpose) {
    case OperandPurpose::compressTracks: return kind == DiscKind::sheet || kind == DiscKind::raw;
    case OperandPurpose::compressChd: return kind != DiscKind::notADisc && kind != DiscKind::chd;
    case OperandPurpose::decompress:
      return kind == DiscKind::sheet || kind == DiscKind::chd || kind == DiscKind::ecm || kind == DiscKind::compressed ||
             kind == DiscKind::pbp;
    case OperandPurpose::inspect: return kind != DiscKind::notADisc;
  }
  return false;
}

void searchFolder(const std::string& folder, OperandPurpose purpose, std::vector<DiscOperand>& found, int depth) {
  // The folder given is depth 0, so folders down to 32 levels below it are searched and deeper
  // ones are left out silently.
  if (depth > 32) return;  // a loop of symbolic links
  std::vector<std::string> names = namesInFolder(folder);
  // Sorted so that the order of the discs does not depend on the order the folder is listed in.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (name == "." || name == ".." || isTemporaryName(name)) continue;
    const std::string path = joined(folder, name);
    if (isFolder(path)) {
      searchFolder(path, purpose, found, depth + 1);
      continue;
    }
    const FileKind kind = kindOfFile(path);
    if (!takenFromFolder(kind.kind, purpose)) continue;
    // A compressed track beside its raw file is a copy made by an earlier run, no disc to convert.
    if ((purpose == OperandPurpose::compressChd || purpose == OperandPurpose::inspect) &&
        kind.kind == DiscKind::compressed) {
      const std::string extension = compressedExtensionOf(path);
      if (pathExists(decompressedName(path, extension))) continue;
    }
    found.push_back(DiscOperand{path, kind.kind, true});
  }
}

}  // namespace

int skipped(const std::string& name, const std::string& why) { return failure(name, why + "; skipped"); }

OperandList collectOperands(const std::vector<std::string>& names, OperandPurpose purpose) {
  OperandList list;
  for (const auto& name : names) {
    if (isFolder(name)) {
      // All operands share one list, so a folder without discs is told by the count not having
      // grown.
      const size_t before = list.discs.size();
      searchFolder(name, purpose, list.discs, 0);
      if (list.discs.size() == before) list.status = skipped(name, "a folder with no disc images in it");
      continue;
    }
    // As a folder's temporaries are passed over: a partial output, whatever its size.
    if (isTemporaryName(name)) {
      list.status = skipped(name, "a file a run of kestrum is writing or left unfinished, not a disc image");
      continue;
    }
    const FileKind kind = kindOfFile(name);
    if (kind.kind == DiscKind::notADisc) {
      list.status = skipped(name, kind.why);
      continue;
    }
    list.discs.push_back(DiscOperand{name, kind.kind, false});
  }
  return list;
}

}  // namespace kestrum::cli
