#include "commands/Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AudioTrackFiles.h"
#include "ChdCompress.h"
#include "FlacTrackFile.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "commands/ConvertTrack.h"
#include "commands/ExitStatus.h"
#include "commands/Operand.h"
#include "commands/ReadBack.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "formats/RawFileSource.h"
#include "image/OutputFile.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

int compressOne(const CommandContext& context, const std::string& name, const std::string& extension, unsigned threads, bool deleteSource) {
  const std::string dataName = name + extension;
  const std::string indexName = indexNameFor(dataName);
  const auto start = std::chrono::steady_clock::now();
  TrackToolResult result;
  try {
    auto source = std::make_unique<RawFileSource>(name);
    if (const std::string kept = context.keptOutput({dataName, indexName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    context.terminal.setLabel(name + " -> " + dataName, fileSize(name));
    result = compressTrack(std::move(source), *findCompressedFormat(extension), dataName, indexName, threads);
  } catch (const Exception& e) {
    showError(e);
    result.error = e.summary();
  }
  const int outcome = report(name, result);
  if (outcome != 0) return outcome;
  const double seconds = secondsSince(start);
  std::printf("%s -> %s + %s: %llu -> %llu bytes (%.1f%%), %.2f s, %.1f MB/s\n", name.c_str(), dataName.c_str(),
              indexName.c_str(), static_cast<unsigned long long>(result.bytesRead),
              static_cast<unsigned long long>(result.bytesWritten),
              result.bytesRead
                  ? 100.0 * static_cast<double>(result.bytesWritten) / static_cast<double>(result.bytesRead)
                  : 0.0,
              seconds, seconds > 0 ? static_cast<double>(result.bytesRead) / 1e6 / seconds : 0.0);
  std::fflush(stdout);
  if (!deleteSource) return 0;
  std::string why;
  if (!readsBackIdentical(name, dataName, why)) {
    if (cli::interrupted) return kInterrupted;
    return failure(name, "kept: the compressed copy does not read back identical (" + why + ")");
  }
  if (std::string error; !removeFile(name, error)) return failure(name, "Cannot remove file: " + error);
  std::printf("%s removed: %s reads back identical\n", name.c_str(), dataName.c_str());
  std::fflush(stdout);
  return 0;
}

// A cue sheet with its files of audio tracks as FLAC files, its others compressed as
// compressOne does, and a sheet naming the FLAC files; with deleteSource the raw files go
// once every one of them reads back identical.
int compressSheetWithFlac(const CommandContext& context, const std::string& sheetName, const std::string& extension, unsigned threads,
                          bool deleteSource) {
  const Operand operand = expand(sheetName);
  if (operand.failed) return kFailed;
  struct Kept {
    std::string raw, copy;
    bool flac;
  };
  std::vector<Kept> kept;
  std::vector<std::string> flacNamed;  // as the sheet names the raw files now kept as FLAC
  try {
    const std::string text = discfiles::readRequiredSheet(sheetName);
    const std::vector<bool> audioOnly = cli::audioOnlyFiles(sheetName, text);
    for (size_t f = 0; f < operand.files.size(); ++f) {
      const DiscFile& file = operand.files[f];
      if (cli::interrupted) return kInterrupted;
      if (!file.format.empty()) {
        std::printf("%s: already compressed (%s)\n", file.path.c_str(), file.format.c_str());
        continue;
      }
      if (f >= audioOnly.size() || !audioOnly[f]) {
        if (const int outcome = compressOne(context, file.path, extension, threads, false); outcome != 0) return outcome;
        kept.push_back(Kept{file.path, file.path + extension, false});
        continue;
      }
      const std::string flac = cli::flacNameOf(file.path);
      if (const std::string exists = context.keptOutput({flac}); !exists.empty()) {
        return failure(file.path, exists + " exists already; it is kept (--force replaces it)");
      }
      const uint64_t bytes = cli::writeFlacTrack(file.path, flac);
      std::printf("%s -> %s: %llu -> %llu bytes\n", file.path.c_str(), flac.c_str(),
                  static_cast<unsigned long long>(fileSize(file.path)), static_cast<unsigned long long>(bytes));
      kept.push_back(Kept{file.path, flac, true});
      flacNamed.push_back(file.named);
    }
    const std::string newSheet = sheetName.substr(0, sheetName.size() - 4) + " (flac).cue";
    if (const std::string exists = context.keptOutput({newSheet}); !exists.empty()) {
      return failure(sheetName, exists + " exists already; it is kept (--force replaces it)");
    }
    const std::string newText = cli::sheetWithFileLines(
        text, [&](const std::string& name, const std::string&) -> std::optional<std::string> {
          if (std::find(flacNamed.begin(), flacNamed.end(), name) == flacNamed.end()) return std::nullopt;
          return "FILE \"" + cli::flacNameOf(name) + "\" WAVE";
        });
    OutputFile output(newSheet);
    output.write(reinterpret_cast<const uint8_t*>(newText.data()), newText.size());
    output.commit();
    std::printf("%s -> %s\n", sheetName.c_str(), newSheet.c_str());
  } catch (const Exception& e) {
    showError(e);
    return failure(sheetName, e.summary());
  }
  if (!deleteSource) return 0;
  for (const Kept& k : kept) {
    std::string why;
    if (!(k.flac ? cli::flacReadsBackIdentical(k.raw, k.copy, why) : readsBackIdentical(k.raw, k.copy, why))) {
      if (cli::interrupted) return kInterrupted;
      return failure(k.raw, "every raw file kept: " + k.copy + " does not read back identical (" + why + ")");
    }
  }
  for (const Kept& k : kept) {
    if (std::string error; !removeFile(k.raw, error)) return failure(k.raw, "Cannot remove file: " + error);
    std::printf("%s removed: %s reads back identical\n", k.raw.c_str(), k.copy.c_str());
  }
  return 0;
}

int compressFiles(const CommandContext& context, const std::string& format, unsigned threads, bool deleteSource,
                  const std::vector<std::string>& operands, const std::string& audio) {
  const std::string extension = "." + format;
  const CompressedFormat* row = findCompressedFormat(extension);
  if (!row || row->extension() != extension) {
    return usageError("unknown format '" + format + "' (" + compressedFormatNames(", ", ", ") + " or chd)");
  }
  if (!audio.empty() && audio != "flac") return usageError("unknown audio format '" + audio + "' (flac)");
  int status = 0;
  for (const auto& operandName : operands) {
    if (!audio.empty()) {
      if (!nameEndsWith(operandName, ".cue")) return usageError("--audio applies to cue sheets: " + operandName);
      const int outcome = compressSheetWithFlac(context, operandName, extension, threads, deleteSource);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
      continue;
    }
    const Operand operand = expand(operandName);
    if (operand.failed) status = kFailed;
    for (const auto& file : operand.files) {
      if (cli::interrupted) return kInterrupted;
      if (file.format == kAudioFileFormat) {
        std::printf("%s: an audio file, left as it is\n", file.path.c_str());
        continue;
      }
      if (file.format == extension) {
        std::printf("%s: already compressed (%s)\n", file.path.c_str(), file.format.c_str());
        continue;
      }
      // A track compressed in another format is converted, decoded on several threads.
      const int outcome = file.format.empty() ? compressOne(context, file.path, extension, threads, deleteSource)
                                              : convertTrack(context, file, extension, threads, deleteSource);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
    }
  }
  return status;
}

// The format compress writes when none is asked for: the one whose files are smallest.
const char* const kDefaultFormat = "elzma";

}  // namespace

int compressCommand(const CommandOptions& options, const std::vector<std::string>& files,
                    const CommandContext& context) {
  const std::string format = options.format.empty() ? kDefaultFormat : options.format;
  if (files.empty()) return usageError("compress needs at least one FILE");
  if (format == "chd") {
    if (!options.audio.empty()) return usageError("--audio applies to the block formats, not to --format chd");
    ChdCompressRequest request{{}, options.deleteSource, context.replaceOutputs};
    std::string why;
    if (!options.codecs.empty() && !parseChdCodecs(options.codecs, request.write.codecs, why)) return usageError(why);
    request.write.threads = options.threads;
    request.write.parentName = options.parentName;
    if (options.hunkFramesGiven && !parseHunkFrames(options.hunkFrames, request.write.hunkFrames, why)) {
      return usageError(why);
    }
    return compressToChd(files, request, context.terminal);
  }
  if (!options.codecs.empty() || !options.parentName.empty() || options.hunkFramesGiven) {
    return usageError("--codecs, --hunk-frames and --parent apply to --format chd only");
  }
  return compressFiles(context, format, options.threads, options.deleteSource, files, options.audio);
}

}  // namespace kestrum::cli
