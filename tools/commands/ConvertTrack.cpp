/*
 * Converts one compressed track into another compressed format and, on request, deletes the old
 * copy. convertTrack opens the old file as a sector source, hands it to compressTrack and reports
 * the outcome. Deletion goes through removeOldCopy, both after a fresh conversion and when an
 * earlier run left a complete output pair. It reopens both copies and compares what they restore,
 * so nothing is deleted on the strength of the compression result alone.
 */
#include "commands/ConvertTrack.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "StopSignals.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "commands/ExitStatus.h"
#include "commands/ReadBack.h"
#include "formats/CompressedTrackSource.h"
#include "formats/EcmImageSource.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "tool/SourceFiles.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

// Any format other than .ecm must be one findCompressedFormat knows, as its result is dereferenced
// unchecked.
std::unique_ptr<SectorSource> openTrack(const discfiles::DiscFile& file) {
  if (file.format == ".ecm") return std::make_unique<EcmImageSource>(file.path);
  return std::make_unique<CompressedTrackSource>(file.path, *findCompressedFormat(file.format));
}

// True when the new copy restores what the old one does, byte for byte.
bool readsBackAsTheOld(const discfiles::DiscFile& old, const std::string& dataName, std::string& why) {
  try {
    const std::unique_ptr<SectorSource> original = openTrack(old);
    CompressedTrackSource copy(dataName, *compressedFormatOf(dataName));
    // Sizes are compared first, so a copy of another length is rejected before any sector is read,
    // with both byte counts in the reason.
    if (copy.restoredBytes() != original->restoredBytes()) {
      why = "the copy restores " + std::to_string(copy.restoredBytes()) + " bytes, " + old.path + " " +
            std::to_string(original->restoredBytes());
      return false;
    }
    return sectorsReadBackAlike(copy, *original, why);
  } catch (const Exception& e) {
    // A copy that cannot be opened or read counts as not identical, which makes the caller keep
    // the old files.
    showError(e);
    why = e.summary();
    return false;
  }
}

// The old copy's files go once the new copy reads back as the old one does.
int removeOldCopy(const discfiles::DiscFile& file, const std::string& dataName, const std::vector<std::string>& oldFiles) {
  std::string why;
  if (!readsBackAsTheOld(file, dataName, why)) {
    // An interrupt can also end the comparison early, so it is told apart here from a real
    // mismatch.
    if (interrupted) return kInterrupted;
    return failure(file.path, "kept: " + dataName + " does not read back identical (" + why + ")");
  }
  int status = 0;
  for (const auto& old : oldFiles) {
    // One file that cannot be removed does not stop the others from going; the failure stays in
    // the returned status.
    if (std::string error; !removeFile(old, error)) {
      status = failure(old, "Cannot remove file: " + error);
      continue;
    }
    std::printf("%s removed: %s reads back identical\n", old.c_str(), dataName.c_str());
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

int convertTrack(const CommandContext& context, const discfiles::DiscFile& file, const std::string& extension,
                 unsigned threads, bool deleteSource) {
  const std::string dataName = context.outputPath(file.rawPath) + extension;
  const std::string indexName = indexNameFor(dataName);
  const auto start = std::chrono::steady_clock::now();
  TrackToolResult result;
  std::vector<std::string> oldFiles;
  try {
    std::unique_ptr<SectorSource> source = openTrack(file);
    // The file list is taken now because source is moved into compressTrack below and cannot be
    // asked afterwards.
    oldFiles = filesOfSource(*source);
    const bool dataThere = pathExists(dataName), indexThere = pathExists(indexName);
    // Just one of the data and index files is neither a finished conversion nor a free name, so
    // without --force nothing is touched.
    if (!context.replaceOutputs && dataThere != indexThere) {
      return failure(file.path, (dataThere ? dataName : indexName) + " exists already; it is kept (--force replaces it)");
    }
    if (!context.replaceOutputs && dataThere) {
      // A finished conversion: with --delete-source the old copy goes once the new one reads back.
      if (!deleteSource) {
        std::printf("%s: %s exists already, skipped (--force writes it again)\n", file.path.c_str(), dataName.c_str());
        std::fflush(stdout);
        return 0;
      }
      return removeOldCopy(file, dataName, oldFiles);
    }
    context.terminal.setLabel(file.path + " -> " + dataName, source->restoredBytes());
    result = compressTrack(std::move(source), *findCompressedFormat(extension), dataName, indexName, threads);
  } catch (const Exception& e) {
    showError(e);
    result.error = e.summary();
  }
  // A failed conversion returns here, before the deletion at the end can be reached.
  if (const int outcome = report(file.path, result); outcome != 0) return outcome;
  const double seconds = secondsSince(start);
  // For example, 1,000,000 bytes read and 400,000 written in 0.5 s print 40.0% and 2.0 MB/s; zero
  // bytes read or zero seconds print 0.0 instead of dividing by zero.
  std::printf("%s -> %s + %s: %llu -> %llu bytes (%.1f%%), %.2f s, %.1f MB/s\n", file.path.c_str(), dataName.c_str(),
              indexName.c_str(), static_cast<unsigned long long>(result.bytesRead),
              static_cast<unsigned long long>(result.bytesWritten),
              result.bytesRead ? 100.0 * static_cast<double>(result.bytesWritten) / static_cast<double>(result.bytesRead)
                               : 0.0,
              seconds, seconds > 0 ? static_cast<double>(result.bytesRead) / 1e6 / seconds : 0.0);
  std::fflush(stdout);
  return deleteSource ? removeOldCopy(file, dataName, oldFiles) : 0;
}

}  // namespace kestrum::cli
