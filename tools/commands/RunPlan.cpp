#include "commands/RunPlan.h"

#include <algorithm>
#include <cstdio>

#include "base/NameEndsWith.h"
#include "commands/ExitStatus.h"
#include "formats/DiscFiles.h"
#include "platform/RegularFile.h"

namespace kestrum::cli {
namespace {

std::set<FileIdentity> identities(const std::vector<std::string>& names) {
  std::set<FileIdentity> found;
  for (const auto& name : names) {
    if (const auto identity = fileIdentityOf(name)) found.insert(*identity);
  }
  return found;
}

bool contains(const std::set<FileIdentity>& outer, const std::set<FileIdentity>& inner) {
  return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

}  // namespace

PlaceOnDisk placeOf(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
#ifdef _WIN32
  // Windows file names differ by more than the case of their letters.
  for (char& c : file) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
#endif
  return PlaceOnDisk{fileIdentityOf(folder), file};
}

bool finished(const PlannedWork& work) {
  if (work.outputs.empty() || work.finishedSizes.size() != work.outputs.size()) return false;
  for (const auto& input : work.inputs) {
    if (!whyCannotOpen(input).empty()) return false;
  }
  for (size_t i = 0; i < work.outputs.size(); ++i) {
    if (!isRegularFile(work.outputs[i])) return false;
    RegularFile file;
    if (!file.open(work.outputs[i])) return false;
    if (work.finishedSizes[i] >= 0 && file.size() != static_cast<uint64_t>(work.finishedSizes[i])) return false;
  }
  return true;
}

int RunPlan::settle() {
  int status = 0;
  // What each work reads, and of it the disc's data (its sheets left out, so that a CloneCD
  // disc's .ccd and .cue, which name one .img, are one disc).
  std::vector<std::set<FileIdentity>> inputs, data;
  for (const auto& work : works_) {
    std::vector<std::string> read = work.inputs, discData;
    read.insert(read.end(), work.alsoReads.begin(), work.alsoReads.end());
    for (const auto& name : work.inputs) {
      if (!discfiles::isSheetName(name)) discData.push_back(name);
    }
    inputs.push_back(identities(read));
    data.push_back(identities(discData));
  }
  // Of two works of one disc the one that says most about it stays: a control file (it brings
  // the subchannel), else a cue sheet, else the first.
  const auto rank = [&](size_t w) {
    const std::string& subject = works_[w].subject;
    return nameEndsWith(subject, ".ccd") ? 2 : nameEndsWith(subject, ".cue") ? 1 : 0;
  };

  // One disc given twice, or a file of a disc given beside it: done once, as the whole disc.
  for (size_t i = 0; i < works_.size(); ++i) {
    for (size_t j = 0; j < works_.size() && !works_[i].dropped; ++j) {
      if (i == j || works_[j].dropped || data[i].empty() || !contains(data[j], data[i])) continue;
      // i is j's disc or part of it; of two of one disc the better (else the first) stays.
      if (data[i] == data[j] && (rank(i) > rank(j) || (rank(i) == rank(j) && i < j))) continue;
      works_[i].dropped = true;
      if (works_[i].quiet) continue;
      if (data[i] == data[j]) {
        std::printf("%s: the same disc as %s, done once\n", works_[i].subject.c_str(), works_[j].subject.c_str());
      } else {
        std::printf("%s: a file of %s, done with it\n", works_[i].subject.c_str(), works_[j].subject.c_str());
      }
    }
  }

  // Two works that would write one output: neither is done.
  std::vector<std::vector<PlaceOnDisk>> places(works_.size());
  for (size_t i = 0; i < works_.size(); ++i) {
    for (const auto& output : works_[i].outputs) places[i].push_back(placeOf(output));
  }
  std::vector<bool> refused(works_.size(), false);
  for (size_t i = 0; i < works_.size(); ++i) {
    if (works_[i].dropped) continue;
    for (size_t j = i + 1; j < works_.size(); ++j) {
      if (works_[j].dropped) continue;
      for (size_t a = 0; a < places[i].size(); ++a) {
        if (std::find(places[j].begin(), places[j].end(), places[i][a]) == places[j].end()) continue;
        const std::string& output = works_[i].outputs[a];
        status = failure(works_[i].subject, output + " would also be written for " + works_[j].subject +
                                                "; neither is done, both are kept");
        failure(works_[j].subject, output + " would also be written for " + works_[i].subject +
                                       "; neither is done, both are kept");
        refused[i] = refused[j] = true;
        break;
      }
    }
  }
  for (size_t i = 0; i < works_.size(); ++i) {
    works_[i].dropped = works_[i].dropped || refused[i];
    works_[i].refused = works_[i].refused || refused[i];
  }

  // An output that is a file the run reads (an input of a work left, or a parent) is never written.
  std::set<FileIdentity> read = identities(parents_);
  for (size_t i = 0; i < works_.size(); ++i) {
    if (!works_[i].dropped) read.insert(inputs[i].begin(), inputs[i].end());
  }
  for (auto& work : works_) {
    if (work.dropped) continue;
    for (const auto& output : work.outputs) {
      const auto identity = fileIdentityOf(output);
      if (!identity || read.count(*identity) == 0) continue;
      const bool parent = identities(parents_).count(*identity) != 0;
      status = failure(work.subject, output + (parent ? " is the parent CHD of this run"
                                                      : " is a file this run reads") +
                                         "; it is not written over, and is kept");
      work.dropped = work.refused = true;
      break;
    }
  }
  return status;
}

bool RunPlan::neededByAnother(const PlannedWork& work, const std::string& input) const {
  const auto identity = fileIdentityOf(input);
  if (!identity) return false;
  for (const size_t reader : readersOf(input)) {
    if (&works_[reader] != &work) return true;
  }
  return isParent(input);
}

std::vector<size_t> RunPlan::readersOf(const std::string& file) const {
  std::vector<size_t> readers;
  const auto identity = fileIdentityOf(file);
  if (!identity) return readers;
  for (size_t w = 0; w < works_.size(); ++w) {
    const PlannedWork& work = works_[w];
    if (work.dropped && !work.refused) continue;
    if (identities(work.inputs).count(*identity) != 0 || identities(work.alsoReads).count(*identity) != 0) {
      readers.push_back(w);
    }
  }
  return readers;
}

bool RunPlan::isParent(const std::string& file) const {
  const auto identity = fileIdentityOf(file);
  return identity && identities(parents_).count(*identity) != 0;
}

}  // namespace kestrum::cli
