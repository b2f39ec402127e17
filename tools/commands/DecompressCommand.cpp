#include "commands/Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AudioTrackFiles.h"
#include "ChdTracks.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "codec/CompressedFormats.h"
#include "codec/EcmSector.h"
#include "commands/ExitStatus.h"
#include "commands/Operand.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/ImageName.h"
#include "formats/openAudioFile.h"
#include "image/OutputFile.h"
#include "platform/ErrorDisplay.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

// A CHD image to NAME.cue and its track files, as Redump names and writes them (ChdTracks.h).
// Every file is written under a locked temporary name and takes its name only once all of
// them are complete.
int decompressChd(const CommandContext& context, const std::string& name) {
  try {
    ChdSource reader(name);
    const std::string base = name.substr(0, name.size() - 4);
    const size_t slash = base.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    const std::vector<cli::ChdTrackFile> trackFiles = cli::chdTrackFiles(reader, name);
    // A sheet of that name is often the one the CHD was made from: kept unless --force.
    std::vector<std::string> outputs{base + ".cue"};
    for (const auto& file : trackFiles) outputs.push_back(folder + file.fileName);
    if (const std::string kept = context.keptOutput(outputs); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    std::vector<std::unique_ptr<OutputFile>> written;
    uint64_t bytes = 0;
    for (const auto& file : trackFiles) {
      written.push_back(std::make_unique<OutputFile>(folder + file.fileName));
      OutputFile& out = *written.back();
      const bool whole = cli::readChdTrack(reader, file, [&](const uint8_t* sector) {
        if (cli::interrupted) return false;
        out.write(sector, kSectorSize);
        return true;
      });
      if (!whole) {
        std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
        return kInterrupted;
      }
      bytes += out.position();
    }
    const std::string sheet = cli::chdSheetText(trackFiles);
    written.push_back(std::make_unique<OutputFile>(base + ".cue"));
    written.back()->write(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
    // The track files first, so that a sheet never names a file that is not there.
    for (auto& out : written) out->commit();
    std::printf("%s -> %s + %zu track files: %llu bytes\n", name.c_str(), (base + ".cue").c_str(), trackFiles.size(),
                static_cast<unsigned long long>(bytes));
    return 0;
  } catch (const Exception& e) {
    return failure(name, e.summary());
  }
}

// A whole-file ECM image to the image it was made from (game.bin.ecm gives game.bin), its
// end checksum checked before the output takes its name.
int decompressEcm(const CommandContext& context, const std::string& name) {
  std::string outputName = name.substr(0, name.size() - 4);
  const size_t slash = outputName.find_last_of('/');
  if (outputName.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) outputName += ".bin";
  try {
    EcmImageSource reader(name);
    if (const std::string kept = context.keptOutput({outputName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    OutputFile output(outputName);
    std::vector<uint8_t> chunk(size_t{256} * kSectorSize);
    uint32_t edc = 0;
    for (uint64_t at = 0; at < reader.restoredBytes(); at += chunk.size()) {
      if (cli::interrupted) {
        std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
        return kInterrupted;
      }
      const size_t size = static_cast<size_t>(std::min<uint64_t>(chunk.size(), reader.restoredBytes() - at));
      reader.readImage(at, chunk.data(), size);
      edc = computeEdc(edc, chunk.data(), static_cast<uint32_t>(size));
      output.write(chunk.data(), size);
    }
    if (!reader.checksumMatches(edc)) {
      return failure(name, "the end checksum does not match the decoded image: the file is damaged; nothing written");
    }
    output.commit();
    std::printf("%s -> %s: %llu bytes\n", name.c_str(), outputName.c_str(),
                static_cast<unsigned long long>(reader.restoredBytes()));
    return 0;
  } catch (const Exception& e) {
    return failure(name, e.summary());
  }
}

// An audio file of a sheet to the raw track it stands for (Track 02.flac gives Track 02.bin).
int decompressAudioFile(const CommandContext& context, const std::string& name) {
  const std::string outputName = cli::rawTrackNameOf(name);
  try {
    const std::unique_ptr<SectorSource> source = openAudioFile(name);
    if (const std::string kept = context.keptOutput({outputName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    OutputFile output(outputName);
    const uint32_t run = source->runLength();
    std::vector<uint8_t> sectors(size_t{run} * kSectorSize);
    for (uint32_t first = 0; first < source->sectorCount(); first += run) {
      if (cli::interrupted) {
        std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
        return kInterrupted;
      }
      const uint32_t count = std::min(run, source->sectorCount() - first);
      source->read(first, count, sectors.data());
      output.write(sectors.data(), size_t{count} * kSectorSize);
    }
    output.commit();
    std::printf("%s -> %s: %llu bytes\n", name.c_str(), outputName.c_str(),
                static_cast<unsigned long long>(output.position()));
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
}

// A sheet's audio files as raw tracks, then the sheet that names them, once all are written.
int decompressAudioFiles(const CommandContext& context, const std::string& sheetName, const std::vector<DiscFile>& files) {
  for (const auto& file : files) {
    if (file.format != kAudioFileFormat) continue;
    if (const int outcome = decompressAudioFile(context, file.path); outcome != 0) return outcome;
  }
  const std::string outputName = cli::rawTrackSheetNameOf(sheetName);
  try {
    if (const std::string kept = context.keptOutput({outputName}); !kept.empty()) {
      return failure(sheetName, kept + " exists already; it is kept (--force replaces it)");
    }
    const std::string text = cli::sheetWithRawTracks(discfiles::readRequiredSheet(sheetName));
    OutputFile output(outputName);
    output.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    output.commit();
    std::printf("%s -> %s\n", sheetName.c_str(), outputName.c_str());
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(sheetName, e.summary());
  }
}

int decompressFiles(const CommandContext& context, const std::vector<std::string>& operands) {
  int status = 0;
  std::vector<DiscFile> files;
  for (const auto& operandName : operands) {
    if (nameEndsWith(operandName, ".chd") || nameEndsWith(operandName, ".ecm")) {
      if (cli::interrupted) return kInterrupted;
      const int outcome = nameEndsWith(operandName, ".chd") ? decompressChd(context, operandName) : decompressEcm(context, operandName);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
      continue;
    }
    const Operand operand = expand(operandName);
    if (operand.failed) status = kFailed;
    bool audioFiles = false;
    for (const auto& file : operand.files) {
      if (isSheetName(operandName) && file.format.empty()) {
        std::printf("%s: not compressed\n", file.path.c_str());
        continue;
      }
      if (file.format == kAudioFileFormat) {
        audioFiles = true;
        continue;
      }
      files.push_back(file);
    }
    if (audioFiles) {
      const int outcome = decompressAudioFiles(context, operandName, operand.files);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
    }
  }
  for (const auto& file : files) {
    if (cli::interrupted) return kInterrupted;
    const std::string& name = file.path;
    const std::string& extension = file.format;
    if (extension == ".ecm") {
      const int outcome = decompressEcm(context, name);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
      continue;
    }
    if (extension.empty()) {
      status = failure(name, "not a compressed track (" + compressedFormatNames(", ", " or ", true) + ")");
      continue;
    }
    const std::string output = file.rawPath;
    const auto start = std::chrono::steady_clock::now();
    TrackToolResult result;
    try {
      auto track = std::make_unique<CompressedTrackSource>(name, *findCompressedFormat(extension));
      if (const std::string kept = context.keptOutput({output}); !kept.empty()) {
        status = failure(name, kept + " exists already; it is kept (--force replaces it)");
        continue;
      }
      context.terminal.setLabel(name + " -> " + output, uint64_t{track->sectorCount()} * kSectorSize);
      result = decompressTrack(output, std::move(track));
    } catch (const Exception& e) {
      showError(e);
      result.error = e.summary();
    }
    const int outcome = report(name, result);
    if (outcome == kInterrupted) return outcome;
    if (outcome != 0) {
      status = outcome;
      continue;
    }
    const double seconds = secondsSince(start);
    std::printf("%s -> %s: %llu bytes, %.2f s, %.1f MB/s\n", name.c_str(), output.c_str(),
                static_cast<unsigned long long>(result.bytesWritten), seconds,
                seconds > 0 ? static_cast<double>(result.bytesWritten) / 1e6 / seconds : 0.0);
    std::fflush(stdout);
  }
  return status;
}
}  // namespace

int decompressCommand(const std::vector<std::string>& files, const CommandContext& context) {
  return decompressFiles(context, files);
}

}  // namespace kestrum::cli
