#pragma once
// What a run of compress or decompress will read and write, settled before anything is
// written: a disc given twice (or a file of a disc given beside it) is done once; two works
// that would write one output are both refused; an output that is a file the run reads (an
// input of any work, or a parent CHD) is never written. Files are compared by what they are
// on disk (platform/PathFacts.h), not by how they are spelled.
#include <set>
#include <string>
#include <vector>

#include "platform/PathFacts.h"

namespace kestrum::cli {

struct PlannedWork {
  std::string subject;               // the operand as given: a sheet, a track, a CHD
  std::vector<std::string> inputs;   // every file it reads (and removes with --delete-source)
  std::vector<std::string> outputs;  // every file it writes
  std::vector<int64_t> finishedSizes;  // by output: its size once written whole, -1 when any size will do
  std::vector<std::string> alsoReads;  // files it reads but never removes (the sheet of tracks compressed alone)
  bool quiet = false;                // found in a folder: done once without a word
  bool dropped = false;              // done by another work, or refused
  bool refused = false;              // dropped undone (refused, or its disc unreadable): what it reads stays
};

// Every output of the work is a regular file of the size it has when written whole, and every
// input can be opened: a finished work, which a re-run skips.
bool finished(const PlannedWork& work);

class RunPlan {
 public:
  explicit RunPlan(std::vector<std::string> parents = {}) : parents_(std::move(parents)) {}

  void add(PlannedWork work) { works_.push_back(std::move(work)); }

  // Applies the rules above; prints a line for each work dropped and a "kestrum: ..." error
  // for each refused. The exit status so far: 1 when one was refused, else 0.
  int settle();

  std::vector<PlannedWork>& works() { return works_; }
  const std::vector<PlannedWork>& works() const { return works_; }

  // A file of a work that another work left in the run (or refused) reads too, or a parent:
  // it is not removed with the work alone.
  bool neededByAnother(const PlannedWork& work, const std::string& input) const;

  // The works, left in the run or refused, that read the file (as an input or not), by index.
  std::vector<size_t> readersOf(const std::string& file) const;

  bool isParent(const std::string& file) const;

 private:
  std::vector<PlannedWork> works_;
  std::vector<std::string> parents_;
};

// Where a file would be: its folder's identity and its name in that folder, so that two
// spellings of one output (Game.chd, ./Game.chd, ../dir/Game.chd) are one place whether or
// not the file is there yet. The file's own identity when it is there (hard links).
struct PlaceOnDisk {
  std::optional<FileIdentity> folder;
  std::string name;
  bool operator<(const PlaceOnDisk& other) const {
    return folder != other.folder ? folder < other.folder : name < other.name;
  }
  bool operator==(const PlaceOnDisk& other) const { return folder == other.folder && name == other.name; }
};
PlaceOnDisk placeOf(const std::string& name);

}  // namespace kestrum::cli
