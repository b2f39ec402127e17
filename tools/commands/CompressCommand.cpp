/*
 * Writes compressed copies of raw tracks and, on request, removes the raw files after their copies
 * have been read back. compressCommand checks the options and hands the run to compressToChd or to
 * compressFiles. The latter sorts out the operands, records what each disc reads and writes in a
 * RunPlan, and runs the discs that were not dropped as jobs. A job takes its files one by one
 * through compressOne or convertTrack, or the whole sheet through compressSheetWithFlac. Statuses
 * travel up as ints, with 0 for success and kInterrupted ending a disc at once.
 */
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
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "commands/ConvertTrack.h"
#include "commands/DiscInOutputFolder.h"
#include "commands/ExitStatus.h"
#include "commands/Jobs.h"
#include "commands/OperandList.h"
#include "commands/Replacement.h"
#include "commands/RunPlan.h"
#include "commands/Operand.h"
#include "commands/ReadBack.h"
#include "formats/DiscFiles.h"
#include "formats/RawFileSource.h"
#include "image/OutputFile.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"
#include "platform/RegularFile.h"
#include "platform/TemporaryFiles.h"
#include "tool/TrackTool.h"

namespace kestrum::cli {
namespace {

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;

// Replaces the existing data and index with the replacement pair once it reads back identical.
bool putReplacementInPlace(const std::string& name, const std::string& dataName, const std::string& indexName,
                           const std::string& newData, int& outcome) {
  const std::string newIndex = indexNameFor(newData);
  std::string why, error;
  // The comparison comes before either old file is touched, so a failed or interrupted one costs
  // only the new pair, which is removed again.
  if (!readsBackIdentical(name, newData, why)) {
    removeFile(newData, error);
    removeFile(newIndex, error);
    outcome = interrupted ? kInterrupted
                          : failure(name, dataName + " kept as it was: the new copy does not read back identical (" +
                                              why + ")");
    return false;
  }
  // Reached only with a verified pair. The index is moved first, and the data follows only if that
  // worked.
  if (!replaceFile(newIndex, indexName, error) || !replaceFile(newData, dataName, error)) {
    outcome = failure(name, "Cannot replace " + dataName + ": " + error);
    return false;
  }
  return true;
}

// Does no comparison itself: the caller must have read the copy back successfully before calling,
// because the raw file is gone afterwards.
int removeVerifiedSource(const std::string& name, const std::string& dataName) {
  if (std::string error; !removeFile(name, error)) return failure(name, "Cannot remove file: " + error);
  std::printf("%s removed: %s reads back identical\n", name.c_str(), dataName.c_str());
  std::fflush(stdout);
  return 0;
}

// Compresses one raw file to a data file and its index. The pair is written under its own names
// when neither exists, or under replacement names that are swapped in after a read-back. Returns 0
// also when a finished pair is found and skipped.
int compressOne(const CommandContext& context, const std::string& name, const std::string& extension, unsigned threads, bool deleteSource) {
  // The extension is added to the full name: "in/Game.bin" with output folder "out" and extension
  // ".ez" gives "out/Game.bin.ez".
  const std::string dataName = context.outputPath(name) + extension;
  const std::string indexName = indexNameFor(dataName);
  std::unique_ptr<RawFileSource> source;
  try {
    source = std::make_unique<RawFileSource>(name);
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  }
  const bool dataThere = pathExists(dataName), indexThere = pathExists(indexName);
  if (!context.replaceOutputs && (dataThere || indexThere)) {
    // One file without the other is no finished copy, so it is neither skipped as done nor used to
    // justify removing the raw file.
    if (!dataThere || !indexThere) {
      return failure(name, (dataThere ? dataName : indexName) + " exists already; it is kept (--force replaces it)");
    }
    // A finished copy: with --delete-source the raw file goes once the copy reads back identical.
    if (!deleteSource) {
      std::printf("%s: %s exists already, skipped (--force writes it again)\n", name.c_str(), dataName.c_str());
      std::fflush(stdout);
      return 0;
    }
    // The source is not needed on this path, which compares the files by name and may end by
    // removing the raw one.
    source.reset();
    std::string why;
    if (!readsBackIdentical(name, dataName, why)) {
      if (interrupted) return kInterrupted;
      return failure(name, "kept: " + dataName + " exists already and does not read back identical (" + why +
                               "); --force writes it again");
    }
    return removeVerifiedSource(name, dataName);
  }
  // An output there already is replaced only by a copy that reads back identical.
  const bool replacing = dataThere || indexThere;
  const std::string writtenData = replacing ? replacementNameFor(dataName) : dataName;
  // Both replacement names must be free, since a file already there may hold something worth
  // keeping. When nothing is replaced, the names are the outputs themselves, found absent above.
  for (const std::string& taken : {writtenData, indexNameFor(writtenData)}) {
    if (replacing && pathExists(taken)) {
      return failure(name, taken + " is there already, where a new " + dataName + " is written first; both are kept");
    }
  }
  const auto start = std::chrono::steady_clock::now();
  TrackToolResult result;
  if (replacing) {
    // What a killed run left for the outputs themselves goes, as when they are written directly.
    removeStaleTemporaries(dataName);
    removeStaleTemporaries(indexName);
  }
  try {
    context.terminal.setLabel(name + " -> " + dataName, fileSize(name));
    result = compressTrack(std::move(source), *findCompressedFormat(extension), writtenData, indexNameFor(writtenData),
                           threads);
  } catch (const Exception& e) {
    showError(e);
    // The exception becomes an ordinary error result, so the report call below covers both ways of
    // failing.
    result.error = e.summary();
  }
  int outcome = report(name, result);
  if (outcome != 0) return outcome;
  // On success dataName and indexName hold the new copy; on failure outcome has already been set
  // to what must be returned.
  if (replacing && !putReplacementInPlace(name, dataName, indexName, writtenData, outcome)) return outcome;
  // When a pair was replaced, this time includes the read-back and the swap, so the rate printed
  // is lower than that of compression alone.
  const double seconds = secondsSince(start);
  // The size is given relative to what was read: 1000 bytes in and 400 out print 40.0%. Empty
  // input prints 0.0% instead of dividing by zero.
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
  // A replacement was already compared in putReplacementInPlace, so only a pair written directly
  // is read back here.
  if (!replacing && !readsBackIdentical(name, dataName, why)) {
    if (interrupted) return kInterrupted;
    return failure(name, "kept: the compressed copy does not read back identical (" + why + ")");
  }
  return removeVerifiedSource(name, dataName);
}

// A cue sheet with its files of audio tracks as FLAC files and its others compressed as
// compressOne does. Without deleteSource a sheet naming the FLAC files is written beside it
// ("Game (flac).cue"); with it, once every copy reads back identical, the disc's own sheet is
// rewritten in one step to name them (so it, and a playlist naming it, keep opening) and the raw
// files go. A disc with no audio track in a file of its own is left as it is.
int compressSheetWithFlac(const CommandContext& context, const std::string& sheetName, const std::string& extension, unsigned threads,
                          bool deleteSource) {
  const Operand operand = expand(sheetName);
  if (operand.failed) return kFailed;
  // A raw file with a copy that exists now. The flac member selects which read-back comparison
  // suits the copy; files that were compressed before the run are not listed, so they are never
  // removed.
  struct Kept {
    std::string raw, copy;
    bool flac;
  };
  std::vector<Kept> kept;
  std::vector<std::string> flacNamed;  // as the sheet names the raw files now kept as FLAC
  std::string text;
  try {
    text = discfiles::readRequiredSheet(sheetName);
    const std::vector<bool> audioOnly = cli::audioOnlyFiles(sheetName, text);
    bool audioFiles = false;
    // Only a raw file (empty format) made up of audio tracks counts. The bound on audioOnly guards
    // against the two lists differing in length.
    for (size_t f = 0; f < operand.files.size() && f < audioOnly.size(); ++f) {
      audioFiles = audioFiles || (audioOnly[f] && operand.files[f].format.empty());
    }
    if (!audioFiles) {
      std::printf("%s: no audio track in a raw file of its own, left as it is\n", sheetName.c_str());
      return 0;
    }
    for (size_t f = 0; f < operand.files.size(); ++f) {
      const DiscFile& file = operand.files[f];
      if (cli::interrupted) return kInterrupted;
      if (!file.format.empty()) {
        std::printf("%s: already compressed (%s)\n", file.path.c_str(), file.format.c_str());
        continue;
      }
      if (f >= audioOnly.size() || !audioOnly[f]) {
        // deleteSource is passed as false even if it was asked for: no raw file may go until every
        // copy of the disc has been compared and the sheet rewritten.
        if (const int outcome = compressOne(context, file.path, extension, threads, false); outcome != 0) return outcome;
        kept.push_back(Kept{file.path, context.outputPath(file.path) + extension, false});
        continue;
      }
      const std::string flac = cli::flacNameOf(file.path);
      // With --force keptOutput returns an empty string, so an existing FLAC file is written anew
      // without being compared.
      if (const std::string exists = context.keptOutput({flac}); !exists.empty()) {
        // A copy a run made before serves when it gives the track back.
        std::string why;
        if (!cli::flacReadsBackIdentical(file.path, flac, why)) {
          return failure(file.path, exists + " exists already; it is kept (--force replaces it)");
        }
        std::printf("%s: %s exists already and reads back identical\n", file.path.c_str(), flac.c_str());
        kept.push_back(Kept{file.path, flac, true});
        // The name is recorded as the sheet spells it, not as the path opened, because the
        // rewriting below looks it up by the sheet's spelling.
        flacNamed.push_back(file.named);
        continue;
      }
      const uint64_t bytes = cli::writeFlacTrack(file.path, flac);
      std::printf("%s -> %s: %llu -> %llu bytes\n", file.path.c_str(), flac.c_str(),
                  static_cast<unsigned long long>(fileSize(file.path)), static_cast<unsigned long long>(bytes));
      kept.push_back(Kept{file.path, flac, true});
      flacNamed.push_back(file.named);
    }
  } catch (const Exception& e) {
    showError(e);
    return failure(sheetName, e.summary());
  }
  // Builds the new sheet text in memory; nothing is written yet. A FILE line whose name is in
  // flacNamed is replaced, so "Track 02.bin" is named by what flacNameOf gives for it, with the
  // type WAVE. Other names return nullopt.
  const std::string newText = cli::sheetWithFileLines(
      text, [&](const std::string& name, const std::string&) -> std::optional<std::string> {
        if (std::find(flacNamed.begin(), flacNamed.end(), name) == flacNamed.end()) return std::nullopt;
        return "FILE \"" + cli::flacNameOf(name) + "\" WAVE";
      });
  try {
    if (!deleteSource) {
      // Cutting four characters relies on the name ending in ".cue", which compressFiles checks
      // before planning a sheet for --audio.
      const std::string newSheet = sheetName.substr(0, sheetName.size() - 4) + " (flac).cue";
      if (const std::string exists = context.keptOutput({newSheet}); !exists.empty()) {
        return failure(sheetName, exists + " exists already; it is kept (--force replaces it)");
      }
      OutputFile output(newSheet);
      output.write(reinterpret_cast<const uint8_t*>(newText.data()), newText.size());
      output.commit();
      std::printf("%s -> %s\n", sheetName.c_str(), newSheet.c_str());
      return 0;
    }
    // Every copy is compared before the sheet is touched, so one mismatch leaves the sheet and all
    // raw files in place.
    for (const Kept& k : kept) {
      std::string why;
      if (!(k.flac ? cli::flacReadsBackIdentical(k.raw, k.copy, why) : readsBackIdentical(k.raw, k.copy, why))) {
        if (cli::interrupted) return kInterrupted;
        return failure(k.raw, "every raw file and " + sheetName + " kept as they were: " + k.copy +
                                  " does not read back identical (" + why + ")");
      }
    }
    // The disc's own sheet, in one step: it names the FLAC files before any raw file goes.
    const std::string marked = withFlacMarker(newText);
    OutputFile output(sheetName);
    output.write(reinterpret_cast<const uint8_t*>(marked.data()), marked.size());
    output.commit();
    std::printf("%s rewritten: it names the FLAC files\n", sheetName.c_str());
  } catch (const Exception& e) {
    showError(e);
    return failure(sheetName, e.summary());
  }
  // By now the sheet names the FLAC files. A removal that fails ends the loop, leaving that raw
  // file and the later ones on disk beside their copies.
  for (const Kept& k : kept) {
    if (std::string error; !removeFile(k.raw, error)) return failure(k.raw, "Cannot remove file: " + error);
    std::printf("%s removed: %s reads back identical\n", k.raw.c_str(), k.copy.c_str());
  }
  return 0;
}

// Works in two stages: the first loop only classifies operands and plans, then settle decides
// which discs run, and only then are tracks compressed. Conflicts between discs can thus be found
// before any of them writes.
int compressFiles(const CommandContext& context, const std::string& format, unsigned threads, bool deleteSource,
                  const std::vector<std::string>& operands, const std::string& audio) {
  const std::string extension = "." + format;
  const CompressedFormat* row = findCompressedFormat(extension);
  // The lookup alone is not enough: the row's extension must equal the text given, so another
  // spelling that finds a row is still refused.
  if (!row || row->extension() != extension) {
    return usageError("unknown format '" + format + "' (" + compressedFormatNames(", ", ", ", false, true) + " or chd)");
  }
  if (!row->writable) {
    return usageError("this build cannot write " + format + " files (it reads them; kestrum formats lists what it writes)");
  }
  if (!audio.empty() && audio != "flac") return usageError("unknown audio format '" + audio + "' (flac)");
  const OperandList list = collectOperands(operands, OperandPurpose::compressTracks);
  // Starts from what collecting the operands reported. A skipped or failed operand changes it and
  // the loop goes on, so the other discs still run.
  int status = list.status;
  RunPlan plan;
  std::vector<Operand> expanded;  // by work
  std::vector<DiscCopies> copies;  // by work: what --output DIR needs for the disc to open there
  for (const DiscOperand& disc : list.discs) {
    const std::string& name = disc.name;
    // Inside the switch, continue moves on to the next operand, while break leads to the planning
    // below.
    switch (disc.kind) {
      case DiscKind::chd:
      case DiscKind::ecm:
        status = skipped(name, std::string(disc.kind == DiscKind::chd ? "a CHD image" : "a whole-image ECM file") +
                                   ", not raw tracks (--format chd converts it; decompress restores its tracks)");
        continue;
      case DiscKind::pbp:
        status = skipped(name, "a PBP, not raw tracks (--format chd writes a CHD of each of its discs; decompress "
                               "restores their tracks)");
        continue;
      case DiscKind::iso:
        status = skipped(name, "an ISO image of 2048-byte sectors: the block formats keep 2352-byte sectors and would "
                               "not give it back as it is (--format chd writes it as a Mode 1 disc)");
        continue;
      case DiscKind::compressed:
        if (compressedExtensionOf(name) != extension) break;  // converted, as a sheet's tracks are
        std::printf("%s: already compressed (%s)\n", name.c_str(), compressedExtensionOf(name).c_str());
        continue;
      default: break;
    }
    if (!audio.empty() && !nameEndsWith(name, ".cue")) {
      status = skipped(name, "--audio flac applies to cue sheets, whose audio tracks are files of their own");
      continue;
    }
    Operand operand = expand(name);
    if (operand.failed) {
      status = kFailed;
      continue;
    }
    // Worked out before anything is planned, so a disc that could not be opened in the output
    // folder is skipped as a whole.
    DiscCopies discCopies = discCopiesFor(operand, extension, context);
    if (!discCopies.whyNot.empty()) {
      status = skipped(name, discCopies.whyNot);
      continue;
    }
    // Inputs are the tracks to be compressed or converted; alsoReads holds files the disc needs
    // but this run does not compress for it, such as its sheet.
    PlannedWork work;
    work.subject = name;
    work.quiet = disc.fromFolder;
    if (isSheetName(name)) work.alsoReads.push_back(name);
    for (const DiscCopy& copy : discCopies.files) {
      work.alsoReads.push_back(copy.from);
      work.outputs.push_back(copy.to);
    }
    // With --audio flac a raw file of audio tracks only is written as a FLAC file of its name
    // too, which another disc of the run may read as its audio file.
    std::vector<bool> audioOnly;
    if (!audio.empty()) {
      try {
        audioOnly = cli::audioOnlyFiles(name, discfiles::readRequiredSheet(name));
      } catch (const Exception&) {
        // compressSheetWithFlac says why the sheet cannot be read.
      }
    }
    for (size_t f = 0; f < operand.files.size(); ++f) {
      const DiscFile& file = operand.files[f];
      if (file.format == kAudioFileFormat) work.alsoReads.push_back(file.path);
      if (file.format.empty() && f < audioOnly.size() && audioOnly[f]) {
        work.outputs.push_back(cli::flacNameOf(file.path));
      }
      // Audio files and tracks already in the target format produce no output, so they add neither
      // an input nor an output to the plan.
      if (file.format == kAudioFileFormat || file.format == extension) continue;
      work.inputs.push_back(file.path);
      // A raw file's copy is named after it; a converted track's after the raw track it holds.
      const std::string data = context.outputPath(file.format.empty() ? file.path : file.rawPath) + extension;
      work.outputs.push_back(data);
      work.outputs.push_back(indexNameFor(data));
    }
    // The plan, expanded and copies grow together, once per accepted disc, so one index w serves
    // all three. Adding to one without the others would pair a disc with another's files.
    plan.add(std::move(work));
    expanded.push_back(std::move(operand));
    copies.push_back(std::move(discCopies));
  }
  if (plan.settle() != 0) status = kFailed;
  std::vector<size_t> todo;
  for (size_t w = 0; w < plan.works().size(); ++w) {
    if (!plan.works()[w].dropped) todo.push_back(w);
  }
  // The function may run for several discs at once, so it keeps its state in locals and only reads
  // the shared lists.
  const int outcome = runJobs(todo.size(), context.jobs, context.terminal, [&](size_t i) {
    const size_t w = todo[i];
    const PlannedWork& work = plan.works()[w];
    const std::string& operandName = work.subject;
    if (!audio.empty()) return compressSheetWithFlac(context, operandName, extension, threads, deleteSource);
    int discStatus = 0;
    bool rawKept = false;  // a raw file of the disc stays (another disc reads it)
    for (const auto& file : expanded[w].files) {
      if (interrupted) return kInterrupted;
      if (file.format == kAudioFileFormat) {
        std::printf("%s: an audio file, left as it is\n", file.path.c_str());
        continue;
      }
      if (file.format == extension) {
        std::printf("%s: already compressed (%s)\n", file.path.c_str(), file.format.c_str());
        continue;
      }
      // Asked per file, so a raw file shared between discs stays while the disc's other raw files
      // can still be removed.
      const bool needed = deleteSource && plan.neededByAnother(work, file.path);
      if (needed) std::printf("%s: kept, another disc of this run reads it too\n", file.path.c_str());
      rawKept = rawKept || needed;
      // A track compressed in another format is converted, decoded on several threads.
      const int fileStatus = file.format.empty()
                                 ? compressOne(context, file.path, extension, threads, deleteSource && !needed)
                                 : convertTrack(context, file, extension, threads, deleteSource && !needed);
      if (fileStatus == kInterrupted) return fileStatus;
      // A failed file does not stop the rest of the disc; the last failure becomes its status.
      // Only an interruption returns at once.
      if (fileStatus != 0) discStatus = fileStatus;
    }
    // The disc's accompanying files are written only after all its tracks succeeded. Their sources
    // are kept too if any raw file had to stay, since the disc there is still in use.
    if (discStatus != 0) return discStatus;
    return writeDiscCopies(copies[w], operandName, context, deleteSource && !rawKept);
  });
  // A failure while running takes precedence; otherwise the status from collecting and planning is
  // returned, so a skipped operand still shows in the exit status.
  return outcome != 0 ? outcome : status;
}

}  // namespace

int compressCommand(const CommandOptions& options, const std::vector<std::string>& files,
                    const CommandContext& context) {
  const std::string format = options.format.empty() ? defaultCompressedFormat().name() : options.format;
  if (files.empty()) return usageError("compress needs at least one FILE");
  if (format == "chd") {
    if (!options.audio.empty()) return usageError("--audio applies to the block formats, not to --format chd");
    // The empty braces leave the write settings at their defaults; the lines below fill in what
    // the options give.
    ChdCompressRequest request{{}, options.deleteSource, context.replaceOutputs, context.outputFolder};
    std::string why;
    if (!options.codecs.empty() && !parseChdCodecs(options.codecs, request.write.codecs, why)) return usageError(why);
    request.write.threads = options.threads;
    request.write.parentName = options.parentName;
    request.jobs = context.jobs;
    // Tested by the flag and not by the text, so an empty --hunk-frames value reaches the parser
    // instead of passing as not given.
    if (options.hunkFramesGiven && !parseHunkFrames(options.hunkFrames, request.write.hunkFrames, why)) {
      return usageError(why);
    }
    return compressToChd(files, request, context.terminal);
  }
  // Options that would have no effect on the block formats are refused, so the user is not left
  // believing they were applied.
  if (!options.codecs.empty() || !options.parentName.empty() || options.hunkFramesGiven) {
    return usageError("--codecs, --hunk-frames and --parent apply to --format chd only");
  }
  return compressFiles(context, format, options.threads, options.deleteSource, files, options.audio);
}

}  // namespace kestrum::cli
