#include "ChdCompress.h"

#include <chrono>
#include <cstdio>
#include <set>

#include "StopSignals.h"
#include "commands/CommandContext.h"
#include "commands/Jobs.h"
#include "commands/OperandList.h"
#include "commands/Replacement.h"
#include "commands/RunPlan.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "formats/DiscFiles.h"
#include "formats/PbpDiscSource.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"
#include "platform/TemporaryFiles.h"
#include "tool/SourceFiles.h"

namespace kestrum::cli {

namespace {

constexpr int kFailed = 1, kInterrupted = 130;

int failure(const std::string& subject, const std::string& text) {
  std::fprintf(stderr, "kestrum: %s: %s\n", subject.c_str(), text.c_str());
  return kFailed;
}

std::string folderOf(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

// The disc's files (data files and their index files, sheet) and its size in bytes; raises as Disc::open does.
std::vector<std::string> discFiles(const std::string& name, const ImageSettings& image, uint64_t& bytes) {
  DriveSettings drive;
  drive.readAhead = false;
  std::unique_ptr<Disc> disc = Disc::open(name, drive, image);
  bytes = uint64_t{disc->length().getAbsoluteFrame() - kLeadInFrames} * kSectorSize;
  std::vector<std::string> files;
  for (const auto& source : disc->drive().sources()) {
    for (const auto& file : filesOfSource(*source)) files.push_back(file);
  }
  if (!disc->sheetName().empty()) files.push_back(disc->sheetName());
  return files;
}

std::string codecSummary(const ChdWriteOptions& options, const ChdWriteResult& r) {
  std::string text;
  for (size_t k = 0; k < options.codecs.size(); ++k) {
    text += std::string(k ? ", " : "") + chd::codecName(options.codecs[k]) + " " + std::to_string(r.hunksByCodec[k]);
  }
  text += ", as they are " + std::to_string(r.hunksByCodec.back());
  text += "; " + std::to_string(r.selfHunks) + " repeated";
  if (!options.parentName.empty()) text += ", " + std::to_string(r.parentHunks) + " from the parent";
  return text;
}

// The files of a disc less its sheets, by what they are on disk.
std::set<FileIdentity> dataOf(const PlannedWork& work) {
  std::set<FileIdentity> data;
  for (const auto& input : work.inputs) {
    if (discfiles::isSheetName(input)) continue;
    if (const auto identity = fileIdentityOf(input)) data.insert(*identity);
  }
  return data;
}

// A sheet of the run done with this disc as a part of it (it names some of the disc's files,
// not all) is a disc of its own: the files it names stay for it.
bool namedByAPartOfIt(size_t w, const std::vector<std::set<FileIdentity>>& data, const RunPlan& plan,
                      const std::string& file) {
  const auto identity = fileIdentityOf(file);
  if (!identity) return false;
  for (size_t o = 0; o < plan.works().size(); ++o) {
    const PlannedWork& other = plan.works()[o];
    if (o == w || !other.dropped || !discfiles::isSheetName(other.subject)) continue;
    if (data[o] != data[w] && data[o].count(*identity) != 0) return true;
  }
  return false;
}

// What a run knows of its works once they are planned: the data of each (taken before any
// file goes), which CHDs read back identical, and how to name each work to the user.
struct RunState {
  std::vector<std::set<FileIdentity>> data;
  std::vector<char> verified;  // by work, each set by its own job only
  std::vector<std::string> names;
};

bool keptForAPartOrParent(size_t w, const RunPlan& plan, const RunState& run, const std::string& file) {
  return namedByAPartOfIt(w, run.data, plan, file) || plan.isParent(file);
}

// Removes the disc's files once its CHD has read back identical. A file that other works of
// the run read too (a PBP of several discs) waits for all of them: removeSharedSources.
int removeDisc(const PlannedWork& work, size_t w, const RunPlan& plan, const RunState& run, const std::string& output) {
  int status = 0;
  for (const auto& file : work.inputs) {
    if (plan.readersOf(file).size() > 1) continue;
    if (keptForAPartOrParent(w, plan, run, file)) {
      std::printf("%s: kept, another disc of this run reads it too\n", file.c_str());
      continue;
    }
    if (std::string error; !removeFile(file, error)) {
      status = failure(file, "Cannot remove file: " + error);
      continue;
    }
    std::printf("%s removed: %s reads back identical\n", file.c_str(), output.c_str());
  }
  std::fflush(stdout);
  return status;
}

// After every job: a file several works read goes once, and only once each of them wrote a
// CHD that reads back identical; else it stays, naming the works that did not.
int removeSharedSources(const RunPlan& plan, const RunState& run) {
  int status = 0;
  std::set<FileIdentity> seen;
  for (size_t w = 0; w < plan.works().size(); ++w) {
    const PlannedWork& work = plan.works()[w];
    if (work.dropped) continue;
    for (const auto& file : work.inputs) {
      const std::vector<size_t> readers = plan.readersOf(file);
      const auto identity = fileIdentityOf(file);
      if (readers.size() < 2 || !identity || !seen.insert(*identity).second) continue;
      if (keptForAPartOrParent(w, plan, run, file)) {
        std::printf("%s: kept, another disc of this run reads it too\n", file.c_str());
        continue;
      }
      std::string undone, written;
      for (const size_t reader : readers) {
        const PlannedWork& other = plan.works()[reader];
        std::string& list = run.verified[reader] && !other.dropped ? written : undone;
        list += (list.empty() ? "" : ", ") + run.names[reader] + " (" + other.outputs.front() + ")";
      }
      if (!undone.empty()) {
        std::printf("%s: kept, %s not written and read back identical\n", file.c_str(),
                    (undone + (undone.find(", ") == std::string::npos ? " was" : " were")).c_str());
        continue;
      }
      if (std::string error; !removeFile(file, error)) {
        status = failure(file, "Cannot remove file: " + error);
        continue;
      }
      std::printf("%s removed: %s read back identical\n", file.c_str(), written.c_str());
    }
  }
  std::fflush(stdout);
  return status;
}

ImageSettings readBackSettings(const ChdCompressRequest& request) {
  ImageSettings image = request.write.image;
  if (!request.write.parentName.empty()) image.chdParentFolders.push_back(folderOf(request.write.parentName));
  return image;
}

int compressOne(size_t w, const RunPlan& plan, RunState& run, uint64_t bytes, const ChdCompressRequest& request,
                TerminalDialogs& terminal) {
  const PlannedWork& work = plan.works()[w];
  const std::string& name = work.subject;
  const std::string& output = work.outputs.front();
  const bool there = pathExists(output);
  if (there && !request.replaceOutputs) {
    if (!request.deleteSource) {
      std::printf("%s: %s exists already, skipped (--force writes it again)\n", name.c_str(), output.c_str());
      std::fflush(stdout);
      return 0;
    }
    // A finished conversion: the disc goes once its CHD reads back identical.
    std::string why;
    if (!chdReadsBackIdentical(name, output, readBackSettings(request), why, request.write.threads)) {
      if (interrupted) return kInterrupted;
      return failure(name, "kept: " + output + " exists already and does not read back identical (" + why +
                               "); --force writes it again");
    }
    run.verified[w] = 1;
    return removeDisc(work, w, plan, run, output);
  }
  // A CHD there already is replaced only by one that reads back identical.
  if (const std::string taken = there ? replacementNameTaken(output) : ""; !taken.empty()) {
    return failure(name, taken + " is there already, where a new " + output + " is written first; both are kept");
  }
  const std::string written = there ? replacementNameFor(output) : output;
  if (there) removeStaleTemporaries(output);
  terminal.setLabel(name + " -> " + output, bytes);
  const auto start = std::chrono::steady_clock::now();
  const ChdWriteResult result = writeChd(name, written, request.write);
  if (result.status == TrackToolStatus::canceled) {
    std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
    return kInterrupted;
  }
  if (result.status == TrackToolStatus::failed) return failure(name, result.error);
  const bool check = there || request.deleteSource;
  std::string why;
  if (check && !chdReadsBackIdentical(name, written, readBackSettings(request), why, request.write.threads)) {
    if (there) removeFile(written, why);
    if (interrupted) return kInterrupted;
    return failure(name, there ? output + " kept as it was: the new CHD does not read back identical (" + why + ")"
                               : "kept: the CHD does not read back identical (" + why + ")");
  }
  if (there) {
    if (std::string error; !replaceFile(written, output, error)) {
      return failure(name, "Cannot replace " + output + ": " + error);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s -> %s: %llu -> %llu bytes (%.1f%%), %.2f s, %.1f MB/s; %u hunks (%s); SHA-1 %s\n", name.c_str(),
              output.c_str(), static_cast<unsigned long long>(result.bytesRead),
              static_cast<unsigned long long>(result.bytesWritten),
              result.bytesRead ? 100.0 * static_cast<double>(result.bytesWritten) / static_cast<double>(result.bytesRead) : 0.0,
              seconds, seconds > 0 ? static_cast<double>(result.bytesRead) / 1e6 / seconds : 0.0, result.hunks,
              codecSummary(request.write, result).c_str(), result.sha1.c_str());
  std::fflush(stdout);
  if (!request.deleteSource) return 0;
  run.verified[w] = 1;
  return removeDisc(work, w, plan, run, output);
}

}  // namespace

std::string chdNameFor(const std::string& discName) {
  const size_t slash = discName.find_last_of("/\\");
  const size_t dot = discName.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? discName.substr(0, dot) : discName) + ".chd";
}

int compressToChd(const std::vector<std::string>& operands, const ChdCompressRequest& request,
                  TerminalDialogs& terminal) {
  const OperandList list = collectOperands(operands, OperandPurpose::compressChd);
  int status = list.status;
  std::vector<std::string> parents;
  if (!request.write.parentName.empty()) parents.push_back(request.write.parentName);
  RunPlan plan(parents);
  std::vector<uint64_t> sizes;
  std::vector<std::size_t> discIndexes;  // by work: the disc of a PBP
  RunState run;
  CommandContext place{terminal, request.replaceOutputs, request.outputFolder, 1, {}};
  for (const DiscOperand& disc : list.discs) {
    // A PBP of several discs gives a CHD of each: "Game.chd", "Game (Disc 2).chd", ...
    std::size_t discs = 1;
    if (disc.kind == DiscKind::pbp) {
      try {
        discs = PbpDiscSource(disc.name, 0).discCount();
      } catch (const Exception&) {
        // Opening it below says why.
      }
    }
    for (std::size_t d = 0; d < discs; ++d) {
      PlannedWork work;
      work.subject = disc.name;
      work.quiet = disc.fromFolder;
      uint64_t bytes = 0;
      ImageSettings image = request.write.image;
      image.playlistDisc = d;
      try {
        // The later discs of a PBP read its file too, but are no other copy of its first.
        (d == 0 ? work.inputs : work.alsoReads) = discFiles(disc.name, image, bytes);
      } catch (const Exception& e) {
        showError(e);
        status = failure(disc.name, e.summary());
        // Not done: what its other discs read stays.
        work.alsoReads = {disc.name};
        work.dropped = work.refused = true;
      }
      const std::string chd = chdNameFor(disc.name);
      work.outputs.push_back(
          place.outputPath(d == 0 ? chd : chd.substr(0, chd.size() - 4) + " (Disc " + std::to_string(d + 1) + ").chd"));
      plan.add(std::move(work));
      sizes.push_back(bytes);
      discIndexes.push_back(d);
      run.names.push_back(discs > 1 ? "disc " + std::to_string(d + 1) : disc.name);
    }
  }
  if (plan.settle() != 0) status = kFailed;
  std::vector<size_t> todo;
  for (size_t w = 0; w < plan.works().size(); ++w) {
    if (!plan.works()[w].dropped) todo.push_back(w);
  }
  for (const auto& work : plan.works()) run.data.push_back(dataOf(work));
  run.verified.assign(plan.works().size(), 0);
  const int outcome = runJobs(todo.size(), request.jobs, terminal, [&](size_t i) {
    ChdCompressRequest forDisc = request;
    forDisc.write.image.playlistDisc = discIndexes[todo[i]];
    return compressOne(todo[i], plan, run, sizes[todo[i]], forDisc, terminal);
  });
  if (request.deleteSource && removeSharedSources(plan, run) != 0 && outcome == 0) status = kFailed;
  return outcome != 0 ? outcome : status;
}

}  // namespace kestrum::cli
