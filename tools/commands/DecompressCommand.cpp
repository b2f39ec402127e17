#include "commands/Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioTrackFiles.h"
#include "ChdTracks.h"
#include "PbpTracks.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "codec/EcmSector.h"
#include "codec/Mode1Sector.h"
#include "commands/ExitStatus.h"
#include "commands/Jobs.h"
#include "commands/Operand.h"
#include "commands/OperandList.h"
#include "commands/ReadBack.h"
#include "commands/Replacement.h"
#include "commands/RunPlan.h"
#include "disc/SheetFiles.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/openAudioFile.h"
#include "image/OutputFile.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"
#include "platform/TemporaryFiles.h"
#include "tool/ParallelReadSource.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

// A CHD image to NAME.cue and its track files, as Redump names and writes them (ChdTracks.h).
// Every file is written under a locked temporary name and takes its name only once all of
// them are complete.
// The bytes of a source's sectors as a restored image holds them.
RestoredBytes sectorsOf(SectorSource& source) {
  return [&source](uint64_t at, uint8_t* out, size_t size) {
    const auto first = static_cast<uint32_t>(at / kSectorSize);
    const auto count = static_cast<uint32_t>((size + kSectorSize - 1) / kSectorSize);
    std::vector<uint8_t> sectors(size_t{count} * kSectorSize);
    source.read(first, count, sectors.data());
    std::memcpy(out, sectors.data(), size);
  };
}

// With --force an output there already is first written under its replacement name; it takes
// the output's place only once it holds exactly what the source gives (else it goes, and the
// output is kept as it was). 0, or the failure.
int putInPlace(const std::string& subject, const std::string& written, const std::string& output, uint64_t bytes,
               const RestoredBytes& restored) {
  if (written == output) return 0;
  std::string why, error;
  if (!fileHoldsExactly(written, bytes, restored, why)) {
    removeFile(written, error);
    if (interrupted) return kInterrupted;
    return failure(subject, output + " kept as it was: the new copy does not read back identical (" + why + ")");
  }
  if (!replaceFile(written, output, error)) return failure(subject, "Cannot replace " + output + ": " + error);
  return 0;
}

// The name an output is written under: its own, or beside it when one is there to be replaced.
std::string writtenNameFor(const CommandContext& context, const std::string& output) {
  if (!context.replaceOutputs || !pathExists(output)) return output;
  if (const std::string taken = replacementNameTaken(output); !taken.empty()) {
    throwError(site::toolCannotWrite, "Cannot write file: " + output,
               taken + " is there already, where the new copy is written first; both are kept");
  }
  removeStaleTemporaries(output);
  return replacementNameFor(output);
}

// Where a CHD's sheet and track files go: beside it (or in the output folder).
struct ChdOutputs {
  std::string base;    // the sheet's name less ".cue"
  std::string folder;  // "" or a folder ending in "/"
};

ChdOutputs chdOutputsOf(const CommandContext& context, const std::string& name) {
  const std::string base = context.outputPath(name.substr(0, name.size() - 4));
  const size_t slash = base.find_last_of("/\\");
  return ChdOutputs{base, slash == std::string::npos ? "" : base.substr(0, slash + 1)};
}

// The sheet and track files, each with its size once written whole.
void planChd(const CommandContext& context, const std::string& name, PlannedWork& work) {
  ChdSource reader(name);
  const ChdOutputs at = chdOutputsOf(context, name);
  const std::vector<ChdTrackFile> files = chdTrackFiles(reader, name);
  if (isIsoImage(files)) {
    work.outputs.push_back(at.folder + files.front().fileName);
    work.finishedSizes.push_back(int64_t{files.front().track.frames} * kMode1DataSize);
    return;
  }
  work.outputs.push_back(at.base + ".cue");
  work.finishedSizes.push_back(static_cast<int64_t>(chdSheetText(files).size()));
  for (const auto& file : files) {
    work.outputs.push_back(at.folder + file.fileName);
    work.finishedSizes.push_back(int64_t{file.track.frames} * kSectorSize);
  }
}

// game.bin.ecm gives game.bin; game.ecm gives game.bin.
std::string ecmOutputName(const std::string& name) {
  std::string outputName = name.substr(0, name.size() - 4);
  const size_t slash = outputName.find_last_of('/');
  if (outputName.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) outputName += ".bin";
  return outputName;
}

int decompressChd(const CommandContext& context, const std::string& name, unsigned decoders) {
  try {
    ChdSource chd(name);
    ParallelReadSource reader(chd, name, decoders);
    const ChdOutputs at = chdOutputsOf(context, name);
    const std::string& base = at.base;
    const std::string& folder = at.folder;
    const std::vector<cli::ChdTrackFile> trackFiles = cli::chdTrackFiles(chd, name);
    const bool iso = isIsoImage(trackFiles);
    // A sheet of that name is often the one the CHD was made from: kept unless --force.
    std::vector<std::string> outputs;
    if (!iso) outputs.push_back(base + ".cue");
    for (const auto& file : trackFiles) outputs.push_back(folder + file.fileName);
    if (const std::string kept = context.keptOutput(outputs); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    std::vector<std::unique_ptr<OutputFile>> written;
    std::vector<std::string> writtenNames;  // by track file, then the sheet
    uint64_t bytes = 0;
    for (const auto& file : trackFiles) {
      writtenNames.push_back(writtenNameFor(context, folder + file.fileName));
      written.push_back(std::make_unique<OutputFile>(writtenNames.back()));
      OutputFile& out = *written.back();
      const bool whole = cli::readChdTrack(reader, file, [&](const uint8_t* sector) {
        if (cli::interrupted) return false;
        if (iso) {
          out.write(sector + kMode1DataOffset, kMode1DataSize);
        } else {
          out.write(sector, kSectorSize);
        }
        return true;
      });
      if (!whole) {
        std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", name.c_str());
        return kInterrupted;
      }
      bytes += out.position();
    }
    // A track file there already (--force) takes its new copy once it reads back identical.
    const auto placeTracks = [&]() {
      for (size_t f = 0; f < trackFiles.size(); ++f) {
        const ChdTrackFile& file = trackFiles[f];
        const uint32_t first = file.firstFrame - kLeadInFrames;
        const uint64_t sectorBytes = iso ? kMode1DataSize : kSectorSize;
        const RestoredBytes restored = [&](uint64_t from, uint8_t* out, size_t size) {
          std::vector<uint8_t> sector(kSectorSize);
          for (uint64_t done = 0; done < size; done += sectorBytes) {
            chd.read(first + static_cast<uint32_t>((from + done) / sectorBytes), 1, sector.data());
            std::memcpy(out + done, sector.data() + (iso ? kMode1DataOffset : 0),
                        static_cast<size_t>(std::min<uint64_t>(sectorBytes, size - done)));
          }
        };
        const int placed = putInPlace(name, writtenNames[f], folder + file.fileName,
                                      uint64_t{file.track.frames} * sectorBytes, restored);
        if (placed != 0) return placed;
      }
      return 0;
    };
    if (iso) {
      written.front()->commit();
      if (const int placed = placeTracks(); placed != 0) return placed;
      std::printf("%s -> %s: %llu bytes\n", name.c_str(), outputs.front().c_str(), static_cast<unsigned long long>(bytes));
      return 0;
    }
    const std::string sheet = cli::chdSheetText(trackFiles);
    writtenNames.push_back(writtenNameFor(context, base + ".cue"));
    written.push_back(std::make_unique<OutputFile>(writtenNames.back()));
    written.back()->write(reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size());
    // The track files first, so that a sheet never names a file that is not there.
    for (auto& out : written) out->commit();
    if (const int placed = placeTracks(); placed != 0) return placed;
    const int placed = putInPlace(name, writtenNames.back(), base + ".cue", sheet.size(),
                                  [&sheet](uint64_t from, uint8_t* out, size_t size) {
                                    std::memcpy(out, sheet.data() + from, size);
                                  });
    if (placed != 0) return placed;
    std::printf("%s -> %s + %zu track files: %llu bytes\n", name.c_str(), (base + ".cue").c_str(), trackFiles.size(),
                static_cast<unsigned long long>(bytes));
    return 0;
  } catch (const Exception& e) {
    return failure(name, e.summary());
  }
}

// Where a PBP's discs go: beside it (or in the output folder), each disc's sheet and tracks.
std::string pbpFolderOf(const CommandContext& context, const std::string& name) {
  const std::string beside = context.outputPath(name);
  const size_t slash = beside.find_last_of("/\\");
  return slash == std::string::npos ? "" : beside.substr(0, slash + 1);
}

// Every disc's sheet and track files, each with its size once written whole.
void planPbp(const CommandContext& context, const std::string& name, PlannedWork& work) {
  const std::string folder = pbpFolderOf(context, name);
  const std::size_t discs = PbpDiscSource(name, 0).discCount();
  for (std::size_t d = 0; d < discs; ++d) {
    PbpDiscSource source(name, d);
    const PbpDiscFiles files = pbpDiscFiles(source);
    work.outputs.push_back(folder + files.base + ".cue");
    work.finishedSizes.push_back(static_cast<int64_t>(files.sheet.size()));
    for (const auto& file : files.tracks) {
      work.outputs.push_back(folder + file.fileName);
      work.finishedSizes.push_back(int64_t{file.sectors} * kSectorSize);
    }
  }
}

// Each disc of a PBP to its sheet and track files (PbpTracks.h): nothing there already is
// overwritten (unless --force, then only by a copy that reads back identical); every file is
// written under a locked temporary name and takes its name once all of the disc's are whole,
// the track files before the sheet.
int decompressPbp(const CommandContext& context, const std::string& name) {
  try {
    const std::string folder = pbpFolderOf(context, name);
    const std::size_t discs = PbpDiscSource(name, 0).discCount();
    std::vector<std::unique_ptr<PbpDiscSource>> sources;
    std::vector<PbpDiscFiles> discFiles;
    std::vector<std::string> outputs;
    for (std::size_t d = 0; d < discs; ++d) {
      sources.push_back(std::make_unique<PbpDiscSource>(name, d));
      discFiles.push_back(pbpDiscFiles(*sources.back()));
      outputs.push_back(folder + discFiles.back().base + ".cue");
      for (const auto& file : discFiles.back().tracks) outputs.push_back(folder + file.fileName);
    }
    if (const std::string kept = context.keptOutput(outputs); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    for (std::size_t d = 0; d < discs; ++d) {
      PbpDiscSource& source = *sources[d];
      const PbpDiscFiles& files = discFiles[d];
      std::vector<std::unique_ptr<OutputFile>> written;
      std::vector<std::string> writtenNames;  // by track file, then the sheet
      uint64_t bytes = 0;
      for (const auto& file : files.tracks) {
        writtenNames.push_back(writtenNameFor(context, folder + file.fileName));
        written.push_back(std::make_unique<OutputFile>(writtenNames.back()));
        OutputFile& out = *written.back();
        const bool whole = readPbpTrack(source, file, [&](const uint8_t* sector) {
          if (cli::interrupted) return false;
          out.write(sector, kSectorSize);
          return true;
        });
        if (!whole) {
          std::fprintf(stderr, "kestrum: %s: interrupted, nothing more written\n", name.c_str());
          return kInterrupted;
        }
        bytes += out.position();
      }
      writtenNames.push_back(writtenNameFor(context, folder + files.base + ".cue"));
      written.push_back(std::make_unique<OutputFile>(writtenNames.back()));
      written.back()->write(reinterpret_cast<const uint8_t*>(files.sheet.data()), files.sheet.size());
      for (auto& out : written) out->commit();
      for (size_t f = 0; f < files.tracks.size(); ++f) {
        const PbpTrackFile& file = files.tracks[f];
        const int placed = putInPlace(name, writtenNames[f], folder + file.fileName, uint64_t{file.sectors} * kSectorSize,
                                      [&](uint64_t from, uint8_t* out, size_t size) {
                                        sectorsOf(source)(uint64_t{file.firstSector} * kSectorSize + from, out, size);
                                      });
        if (placed != 0) return placed;
      }
      const int placed = putInPlace(name, writtenNames.back(), folder + files.base + ".cue", files.sheet.size(),
                                    [&files](uint64_t from, uint8_t* out, size_t size) {
                                      std::memcpy(out, files.sheet.data() + from, size);
                                    });
      if (placed != 0) return placed;
      std::printf("%s disc %zu -> %s + %zu track files: %llu bytes\n", name.c_str(), d + 1,
                  (folder + files.base + ".cue").c_str(), files.tracks.size(), static_cast<unsigned long long>(bytes));
    }
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
}

// A whole-file ECM image to the image it was made from (game.bin.ecm gives game.bin), its
// end checksum checked before the output takes its name.
int decompressEcm(const CommandContext& context, const std::string& name) {
  const std::string outputName = context.outputPath(ecmOutputName(name));
  try {
    EcmImageSource reader(name);
    if (const std::string kept = context.keptOutput({outputName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    const std::string written = writtenNameFor(context, outputName);
    OutputFile output(written);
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
    const int placed = putInPlace(name, written, outputName, reader.restoredBytes(),
                                  [&reader](uint64_t at, uint8_t* out, size_t size) { reader.readImage(at, out, size); });
    if (placed != 0) return placed;
    std::printf("%s -> %s: %llu bytes\n", name.c_str(), outputName.c_str(),
                static_cast<unsigned long long>(reader.restoredBytes()));
    return 0;
  } catch (const Exception& e) {
    return failure(name, e.summary());
  }
}

// An audio file of a sheet to the raw track it stands for (Track 02.flac gives Track 02.bin).
int decompressAudioFile(const CommandContext& context, const std::string& name) {
  const std::string outputName = context.outputPath(cli::rawTrackNameOf(name));
  try {
    const std::unique_ptr<SectorSource> source = openAudioFile(name);
    if (const std::string kept = context.keptOutput({outputName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    const std::string written = writtenNameFor(context, outputName);
    OutputFile output(written);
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
    if (const int placed = putInPlace(name, written, outputName, output.position(), sectorsOf(*source)); placed != 0) {
      return placed;
    }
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
  try {
    // A disc's own sheet that compress rewrote to name FLAC files is restored in place.
    std::string sheetText = discfiles::readRequiredSheet(sheetName);
    const bool ownSheet = hasFlacMarker(sheetText, &sheetText);
    const std::string outputName =
        context.outputPath(ownSheet ? sheetName : cli::rawTrackSheetNameOf(sheetName));
    if (const std::string kept = ownSheet && outputName == sheetName ? "" : context.keptOutput({outputName});
        !kept.empty()) {
      return failure(sheetName, kept + " exists already; it is kept (--force replaces it)");
    }
    const std::string text = cli::sheetWithRawTracks(sheetText);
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

// One compressed track to the raw track it stands for.
int decompressTrackFile(const CommandContext& context, const DiscFile& file, unsigned decoders) {
  const std::string& name = file.path;
  const std::string& extension = file.format;
  if (extension == ".ecm") return decompressEcm(context, name);
  if (extension.empty()) {
    return failure(name, "not a compressed track (" + compressedFormatNames(", ", " or ", true) + ")");
  }
  const std::string output = context.outputPath(file.rawPath);
  const auto start = std::chrono::steady_clock::now();
  TrackToolResult result;
  std::string written = output;
  try {
    auto track = std::make_unique<CompressedTrackSource>(name, *findCompressedFormat(extension));
    if (const std::string kept = context.keptOutput({output}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    context.terminal.setLabel(name + " -> " + output, uint64_t{track->sectorCount()} * kSectorSize);
    written = writtenNameFor(context, output);
    result = decompressTrack(written, std::move(track), decoders);
  } catch (const Exception& e) {
    showError(e);
    result.error = e.summary();
  }
  int outcome = report(name, result);
  if (outcome != 0) return outcome;
  if (written != output) {
    try {
      CompressedTrackSource again(name, *findCompressedFormat(extension));
      outcome = putInPlace(name, written, output, result.bytesWritten, sectorsOf(again));
    } catch (const Exception& e) {
      showError(e);
      outcome = failure(name, e.summary());
    }
    if (outcome != 0) return outcome;
  }
  const double seconds = secondsSince(start);
  std::printf("%s -> %s: %llu bytes, %.2f s, %.1f MB/s\n", name.c_str(), output.c_str(),
              static_cast<unsigned long long>(result.bytesWritten), seconds,
              seconds > 0 ? static_cast<double>(result.bytesWritten) / 1e6 / seconds : 0.0);
  std::fflush(stdout);
  return 0;
}

// The bytes a compressed file restores to; -1 when it cannot be opened (decompressing it then
// says why).
int64_t restoredSize(const DiscFile& file) {
  try {
    if (file.format == kAudioFileFormat) return static_cast<int64_t>(openAudioFile(file.path)->restoredBytes());
    if (file.format == ".ecm") return static_cast<int64_t>(EcmImageSource(file.path).restoredBytes());
    return static_cast<int64_t>(CompressedTrackSource(file.path, *findCompressedFormat(file.format)).restoredBytes());
  } catch (const Exception&) {
    return -1;
  }
}

// The files decompress of a sheet or track writes, and the compressed files it reads.
void planFiles(const CommandContext& context, const Operand& operand, PlannedWork& work) {
  bool audioFiles = false;
  for (const auto& file : operand.files) {
    if (file.format.empty()) continue;
    work.inputs.push_back(file.path);
    if (file.format == kAudioFileFormat) {
      audioFiles = true;
      work.outputs.push_back(context.outputPath(rawTrackNameOf(file.path)));
    } else {
      work.outputs.push_back(context.outputPath(file.format == ".ecm" ? ecmOutputName(file.path) : file.rawPath));
    }
    work.finishedSizes.push_back(restoredSize(file));
  }
  if (audioFiles) {
    // A sheet compress rewrote is restored in place (unless the outputs go elsewhere).
    const bool ownSheet = readSheetText(operand.name) && hasFlacMarker(*readSheetText(operand.name));
    if (!ownSheet || !context.outputFolder.empty()) {
      work.outputs.push_back(context.outputPath(ownSheet ? operand.name : rawTrackSheetNameOf(operand.name)));
      work.finishedSizes.push_back(-1);
    }
  }
}

int decompressFiles(const CommandContext& context, const std::vector<std::string>& operands) {
  const OperandList list = collectOperands(operands, OperandPurpose::decompress);
  int status = list.status;
  RunPlan plan;
  std::vector<Operand> expanded;  // by work; empty files for a CHD, a whole-image ECM file or a PBP
  for (const DiscOperand& disc : list.discs) {
    PlannedWork work;
    work.subject = disc.name;
    work.quiet = disc.fromFolder;
    Operand operand{disc.name, {}, false};
    if (disc.kind == DiscKind::chd || disc.kind == DiscKind::ecm || disc.kind == DiscKind::pbp) {
      work.inputs.push_back(disc.name);
      try {
        if (disc.kind == DiscKind::chd) {
          planChd(context, disc.name, work);
        } else if (disc.kind == DiscKind::pbp) {
          planPbp(context, disc.name, work);
        } else {
          work.outputs.push_back(context.outputPath(ecmOutputName(disc.name)));
          work.finishedSizes.push_back(static_cast<int64_t>(EcmImageSource(disc.name).restoredBytes()));
        }
      } catch (const Exception& e) {
        showError(e);
        status = failure(disc.name, e.summary());
        continue;
      }
    } else {
      operand = expand(disc.name);
      if (operand.failed) {
        status = kFailed;
        continue;
      }
      if (isSheetName(disc.name)) work.alsoReads.push_back(disc.name);
      planFiles(context, operand, work);
    }
    plan.add(std::move(work));
    expanded.push_back(std::move(operand));
  }
  if (plan.settle() != 0) status = kFailed;
  std::vector<size_t> todo;
  for (size_t w = 0; w < plan.works().size(); ++w) {
    if (!plan.works()[w].dropped) todo.push_back(w);
  }
  // The cores shared out among the discs restored at once, each decoded on its share.
  const unsigned decoders = decodersPerDisc(std::thread::hardware_concurrency(),
                                            static_cast<unsigned>(std::min<size_t>(context.jobs, todo.size())));
  const int outcome = runJobs(todo.size(), context.jobs, context.terminal, [&](size_t i) {
    const size_t w = todo[i];
    const PlannedWork& work = plan.works()[w];
    const std::string& operandName = work.subject;
    // A finished restoration: every output there already, and no sheet of the disc's own left
    // to restore in place (a run stopped before it writes the raw tracks only).
    const bool sheetToRestore = context.outputFolder.empty() && isSheetName(operandName) &&
                                readSheetText(operandName) && hasFlacMarker(*readSheetText(operandName));
    if (!context.replaceOutputs && !sheetToRestore && finished(work)) {
      std::printf("%s: %s exists already, skipped (--force writes it again)\n", operandName.c_str(),
                  work.outputs.front().c_str());
      return 0;
    }
    std::vector<int> outcomes;
    if (nameEndsWith(operandName, ".pbp")) {
      outcomes.push_back(decompressPbp(context, operandName));
    } else if (nameEndsWith(operandName, ".chd") || nameEndsWith(operandName, ".ecm")) {
      outcomes.push_back(nameEndsWith(operandName, ".chd") ? decompressChd(context, operandName, decoders)
                                                           : decompressEcm(context, operandName));
    } else {
      const Operand& operand = expanded[w];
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
        outcomes.push_back(decompressTrackFile(context, file, decoders));
        if (outcomes.back() == kInterrupted || interrupted) return kInterrupted;
      }
      if (audioFiles) outcomes.push_back(decompressAudioFiles(context, operandName, operand.files));
    }
    int discStatus = 0;
    for (int each : outcomes) {
      if (each == kInterrupted) return each;
      if (each != 0) discStatus = each;
    }
    return discStatus;
  });
  return outcome != 0 ? outcome : status;
}
}  // namespace

int decompressCommand(const std::vector<std::string>& files, const CommandContext& context) {
  return decompressFiles(context, files);
}

}  // namespace kestrum::cli
