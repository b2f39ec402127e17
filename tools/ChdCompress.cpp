#include "ChdCompress.h"

#include <chrono>
#include <cstdio>

#include "StopSignals.h"
#include "base/Exception.h"
#include "drive/Disc.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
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

int compressOne(const std::string& name, const ChdCompressRequest& request, TerminalDialogs& terminal) {
  const std::string output = chdNameFor(name);
  std::vector<std::string> files;
  uint64_t bytes = 0;
  try {
    files = discFiles(name, request.write.image, bytes);
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
  if (!request.replaceOutputs && pathExists(output)) {
    return failure(name, output + " exists already; it is kept (--force replaces it)");
  }
  terminal.setLabel(name + " -> " + output, bytes);
  const auto start = std::chrono::steady_clock::now();
  const ChdWriteResult result = writeChd(name, output, request.write);
  if (result.status == TrackToolStatus::canceled) {
    std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
    return kInterrupted;
  }
  if (result.status == TrackToolStatus::failed) return failure(name, result.error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s -> %s: %llu -> %llu bytes (%.1f%%), %.2f s, %.1f MB/s; %u hunks (%s); SHA-1 %s\n", name.c_str(),
              output.c_str(), static_cast<unsigned long long>(result.bytesRead),
              static_cast<unsigned long long>(result.bytesWritten),
              result.bytesRead ? 100.0 * static_cast<double>(result.bytesWritten) / static_cast<double>(result.bytesRead) : 0.0,
              seconds, seconds > 0 ? static_cast<double>(result.bytesRead) / 1e6 / seconds : 0.0, result.hunks,
              codecSummary(request.write, result).c_str(), result.sha1.c_str());
  std::fflush(stdout);
  if (!request.deleteSource) return 0;
  ImageSettings image = request.write.image;
  if (!request.write.parentName.empty()) image.chdParentFolders.push_back(folderOf(request.write.parentName));
  std::string why;
  if (!chdReadsBackIdentical(name, output, image, why, request.write.threads)) {
    if (interrupted) return kInterrupted;
    return failure(name, "kept: the CHD does not read back identical (" + why + ")");
  }
  int status = 0;
  for (const auto& file : files) {
    if (std::string error; !removeFile(file, error)) {
      status = failure(file, "Cannot remove file: " + error);
      continue;
    }
    std::printf("%s removed: %s reads back identical\n", file.c_str(), output.c_str());
  }
  std::fflush(stdout);
  return status;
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
  int status = 0;
  for (const auto& name : operands) {
    if (interrupted) return kInterrupted;
    const int outcome = compressOne(name, request, terminal);
    if (outcome == kInterrupted) return outcome;
    if (outcome != 0) status = outcome;
  }
  return status;
}

}  // namespace kestrum::cli
