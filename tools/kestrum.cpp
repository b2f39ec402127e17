// kestrum: compresses, restores, describes and checks CD images from the command line,
// with the same drivers and readers as the plug-in.
#include <algorithm>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioTrackFiles.h"
#include "ChdCompress.h"
#include "ChdTracks.h"
#include "DiscInfo.h"
#include "ImageVerify.h"
#include "OutputMode.h"
#if KESTRUM_FLAC_TRACKS
#include "FlacTrackFile.h"
#endif
#include "ProgramGuard.h"
#if KESTRUM_HASH
#include "HashDiscs.h"
#endif
#include "SampleTrack.h"
#include "StopSignals.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "platform/ErrorDisplay.h"
#include "codec/CompressedFormats.h"
#include "codec/EcmSector.h"
#include "drive/Disc.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/DiscFiles.h"
#include "formats/EcmImageSource.h"
#include "formats/ImageName.h"
#include "formats/RawFileSource.h"
#include "formats/openAudioFile.h"
#include "formats/openImage.h"
#include "image/OutputFile.h"
#include "tool/TrackTool.h"
#include "platform/RegularFile.h"

using namespace kestrum;

using discfiles::DiscFile;
using discfiles::isSheetName;
using discfiles::kAudioFileFormat;
using discfiles::listDiscFiles;

namespace {

// FORMATS stands for the compressed formats' names (usageText).
const char* const kUsage =
    "Usage: kestrum COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  compress [--format FORMATS] [--threads N] [--delete-source]\n"
    "           [--force] [--audio flac] FILE...\n"
    "      Compress each raw track FILE into FILE.<format> and its index\n"
    "      FILE.<format>.index. Without --format: elzma, the format that makes the\n"
    "      smallest files (and the slowest to write; ez and elzo are many times\n"
    "      faster, secm only removes what ECM can restore). A FILE that is a cue sheet or CloneCD control file\n"
    "      stands for every data file it names; the sheet is left as it is. Blocks are\n"
    "      compressed on N threads (default: every core); the files are the same\n"
    "      whatever N is. --delete-source removes each raw file once its compressed\n"
    "      copy has been read back identical to it. With --audio flac, a cue sheet's\n"
    "      files of audio tracks are kept as FLAC files (Track 02.bin gives\n"
    "      Track 02.flac) and a sheet naming them is written, game (flac).cue;\n"
    "      --delete-source then removes the raw files once every one reads back\n"
    "      identical.\n"
    "  compress --format chd [--codecs LIST] [--parent PARENT.chd] [--threads N]\n"
    "           [--delete-source] [--force] DISC...\n"
    "      Write each DISC (a cue sheet, a CloneCD control file, a bare image as one\n"
    "      Mode 2 track, a CHD) as one CHD image, DISC less its extension + .chd, as\n"
    "      chdman createcd writes it. --codecs: the hunk codecs tried, each hunk stored\n"
    "      with the one that makes it smallest: cdlz, cdzl, cdfl (the default, as\n"
    "      chdman's) and cdzs (zstd, the fastest to read: --codecs cdzs,cdzl,cdfl;\n"
    "      chdman 0.251 cannot read it). --parent: a child CHD, which takes the hunks\n"
    "      it shares with PARENT.chd from it. The same bytes for any N. --delete-source\n"
    "      removes the disc's files and sheet once the CHD reads back identical.\n"
    "  decompress FILE...\n"
    "      Restore each compressed track (game.bin.ebz gives game.bin); for a sheet,\n"
    "      every compressed file it names; a CHD image game.chd gives game.cue and one\n"
    "      file per track, named and written as Redump does (\"game (Track 1).bin\", ...,\n"
    "      or game.bin for a disc of one track; CR LF line ends); a whole-image ECM\n"
    "      file game.bin.ecm gives game.bin. A sheet that keeps audio tracks as audio\n"
    "      files (game.cue naming Track 02.flac) gives each as a raw track (Track 02.bin)\n"
    "      and a sheet naming them, game (bin).cue.\n"
    "  info IMAGE\n"
    "      Show the kind of image, its files, its tracks (number, type, start, end and\n"
    "      length, then the lead-out) and the file and format behind each track.\n"
    "  verify IMAGE\n"
    "      Read every sector once and report each damaged block with its position;\n"
    "      for a sheet, every file it names; for a whole-image ECM file also check the\n"
    "      stream's end checksum.\n"
    "  hash [--dat DATFILE] IMAGE|FILE...\n"
    "      Size, CRC32, MD5 and SHA-1 of the raw bytes of each track file (compressed\n"
    "      files, CHD tracks and .ecm images restored on the fly, a sheet's audio files\n"
    "      decoded, each as the raw .bin it stands for). With --dat, check\n"
    "      them against a Redump-style XML database: the matching game, or each track\n"
    "      that does not match and why.\n"
    "  sample FILE [--sectors N]\n"
    "      Write a made-up PlayStation-like track of N sectors (default 4500, one minute):\n"
    "      Mode 2 Form 1 data, Form 2 streams and CD audio, for trying the others out.\n"
    "\n"
    "Options:\n"
    "  --force         replace outputs that exist already (else they are kept and the\n"
    "                  file is skipped with an error)\n"
    "  -v, --verbose   also print the plug-in's messages as \"KestrumCDR: ...\" lines\n"
    "  -h, --help      show this help\n"
    "      --version   show the version (the plug-in's, which comes with it)\n"
    "\n"
    "Outputs are written under a temporary name and renamed into place when complete:\n"
    "a failure or Ctrl-C leaves no partial file and existing files untouched. A temporary\n"
    "(OUTPUT.kestrum-XXXXXX) left by a run that was killed is removed by the next run that\n"
    "writes OUTPUT, once no running process holds it.\n"
    "Exit status: 0 on success, 1 on a failure, 2 on a usage error, 130 when interrupted.\n";

std::string usageText() {
  std::string text = kUsage;
  const size_t at = text.find("FORMATS");
  return text.replace(at, 7, compressedFormatNames("|", "|"));
}

// The format compress writes when none is asked for: the one whose files are smallest.
const char* const kDefaultFormat = "elzma";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

cli::TerminalDialogs* terminal = nullptr;
bool replaceOutputs = false;  // --force

// The first of the outputs that exists already and may not be replaced; empty when none.
std::string keptOutput(const std::vector<std::string>& outputs) {
  if (replaceOutputs) return "";
  for (const auto& output : outputs) {
    if (pathExists(output)) return output;
  }
  return "";
}

int usageError(const std::string& text) {
  std::fprintf(stderr, "kestrum: %s\nTry 'kestrum --help'.\n", text.c_str());
  return kUsageError;
}

int failure(const std::string& subject, const std::string& text) {
  std::fprintf(stderr, "kestrum: %s: %s\n", subject.c_str(), text.c_str());
  return kFailed;
}

uint64_t fileSize(const std::string& name) {
  RegularFile file;
  return file.open(name) ? file.size() : 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The outcome of one driver run as an exit status, with the one-line message on failure.
int report(const std::string& subject, const TrackToolResult& result) {
  if (result.status == TrackToolStatus::canceled) {
    std::fprintf(stderr, "kestrum: %s: interrupted, nothing written\n", subject.c_str());
    return kInterrupted;
  }
  if (result.status == TrackToolStatus::failed) return failure(subject, result.error);
  return 0;
}

// The files an operand stands for: the data files of a sheet, else the operand itself.
struct Operand {
  std::string name;
  std::vector<DiscFile> files;
  bool failed = false;
};

// With missing, a data file that is not there is left out and its error added there.
Operand expand(const std::string& name, std::vector<Exception>* missing = nullptr) {
  Operand operand{name, {}, false};
  if (!isSheetName(name)) {
    const std::string extension = compressedExtensionOf(name);
    operand.files.push_back(DiscFile{name, extension.empty() ? name : decompressedName(name, extension), name, extension});
    return operand;
  }
  try {
    // As the plug-in finds them: a one-file sheet's data file may be there only as NAME.ecm.
    operand.files = listDiscFiles(name, true, missing);
  } catch (const Exception& e) {
    showError(e);
    failure(name, e.summary());
    operand.failed = true;
  }
  return operand;
}

// True when the compressed copy restores to exactly the bytes of the raw file.
bool readsBackIdentical(const std::string& rawName, const std::string& dataName, std::string& why) {
  try {
    CompressedTrackSource copy(dataName, *compressedFormatOf(dataName));
    RawFileSource raw(rawName);
    const uint64_t rawBytes = raw.restoredBytes();
    const uint64_t copyBytes = uint64_t{copy.sectorCount()} * kSectorSize;
    if (rawBytes != copyBytes) {
      why = "the copy restores " + std::to_string(copyBytes) + " bytes, the file has " + std::to_string(rawBytes);
      return false;
    }
    const uint32_t blockSectors = copy.runLength();
    std::vector<uint8_t> copied(size_t{blockSectors} * kSectorSize), original(copied.size());
    for (uint32_t first = 0; first < copy.sectorCount(); first += blockSectors) {
      if (cli::interrupted) {
        why = "interrupted";
        return false;
      }
      const uint32_t count = std::min(blockSectors, copy.sectorCount() - first);
      copy.read(first, count, copied.data());
      raw.read(first, count, original.data());
      for (uint32_t s = 0; s < count; ++s) {
        if (std::memcmp(copied.data() + size_t{s} * kSectorSize, original.data() + size_t{s} * kSectorSize,
                        kSectorSize) != 0) {
          why = "sector " + std::to_string(first + s) + " differs";
          return false;
        }
      }
    }
    return true;
  } catch (const Exception& e) {
    showError(e);
    why = e.summary();
    return false;
  }
}

int compressOne(const std::string& name, const std::string& extension, unsigned threads, bool deleteSource) {
  const std::string dataName = name + extension;
  const std::string indexName = indexNameFor(dataName);
  const auto start = std::chrono::steady_clock::now();
  TrackToolResult result;
  try {
    auto source = std::make_unique<RawFileSource>(name);
    if (const std::string kept = keptOutput({dataName, indexName}); !kept.empty()) {
      return failure(name, kept + " exists already; it is kept (--force replaces it)");
    }
    terminal->setLabel(name + " -> " + dataName, fileSize(name));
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

#if KESTRUM_FLAC_TRACKS
// A cue sheet with its files of audio tracks as FLAC files, its others compressed as
// compressOne does, and a sheet naming the FLAC files; with deleteSource the raw files go
// once every one of them reads back identical.
int compressSheetWithFlac(const std::string& sheetName, const std::string& extension, unsigned threads,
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
        if (const int outcome = compressOne(file.path, extension, threads, false); outcome != 0) return outcome;
        kept.push_back(Kept{file.path, file.path + extension, false});
        continue;
      }
      const std::string flac = cli::flacNameOf(file.path);
      if (const std::string exists = keptOutput({flac}); !exists.empty()) {
        return failure(file.path, exists + " exists already; it is kept (--force replaces it)");
      }
      const uint64_t bytes = cli::writeFlacTrack(file.path, flac);
      std::printf("%s -> %s: %llu -> %llu bytes\n", file.path.c_str(), flac.c_str(),
                  static_cast<unsigned long long>(fileSize(file.path)), static_cast<unsigned long long>(bytes));
      kept.push_back(Kept{file.path, flac, true});
      flacNamed.push_back(file.named);
    }
    const std::string newSheet = sheetName.substr(0, sheetName.size() - 4) + " (flac).cue";
    if (const std::string exists = keptOutput({newSheet}); !exists.empty()) {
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
#endif

int compressFiles(const std::string& format, unsigned threads, bool deleteSource,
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
#if KESTRUM_FLAC_TRACKS
      if (!nameEndsWith(operandName, ".cue")) return usageError("--audio applies to cue sheets: " + operandName);
      const int outcome = compressSheetWithFlac(operandName, extension, threads, deleteSource);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
      continue;
#else
      return failure(operandName, "--audio is not part of this build of kestrum (it reads no audio files)");
#endif
    }
    const Operand operand = expand(operandName);
    if (operand.failed) status = kFailed;
    for (const auto& file : operand.files) {
      if (cli::interrupted) return kInterrupted;
      if (file.format == kAudioFileFormat) {
        std::printf("%s: an audio file, left as it is\n", file.path.c_str());
        continue;
      }
      if (isSheetName(operandName) && !file.format.empty()) {
        std::printf("%s: already compressed (%s)\n", file.path.c_str(), file.format.c_str());
        continue;
      }
      const int outcome = compressOne(file.path, extension, threads, deleteSource);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
    }
  }
  return status;
}

// A CHD image to NAME.cue and its track files, as Redump names and writes them (ChdTracks.h).
// Every file is written under a locked temporary name and takes its name only once all of
// them are complete.
int decompressChd(const std::string& name) {
  try {
    ChdSource reader(name);
    const std::string base = name.substr(0, name.size() - 4);
    const size_t slash = base.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    const std::vector<cli::ChdTrackFile> trackFiles = cli::chdTrackFiles(reader, name);
    // A sheet of that name is often the one the CHD was made from: kept unless --force.
    std::vector<std::string> outputs{base + ".cue"};
    for (const auto& file : trackFiles) outputs.push_back(folder + file.fileName);
    if (const std::string kept = keptOutput(outputs); !kept.empty()) {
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
int decompressEcm(const std::string& name) {
  std::string outputName = name.substr(0, name.size() - 4);
  const size_t slash = outputName.find_last_of('/');
  if (outputName.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) outputName += ".bin";
  try {
    EcmImageSource reader(name);
    if (const std::string kept = keptOutput({outputName}); !kept.empty()) {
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
int decompressAudioFile(const std::string& name) {
  const std::string outputName = cli::rawTrackNameOf(name);
  try {
    const std::unique_ptr<SectorSource> source = openAudioFile(name);
    if (const std::string kept = keptOutput({outputName}); !kept.empty()) {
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
int decompressAudioFiles(const std::string& sheetName, const std::vector<DiscFile>& files) {
  for (const auto& file : files) {
    if (file.format != kAudioFileFormat) continue;
    if (const int outcome = decompressAudioFile(file.path); outcome != 0) return outcome;
  }
  const std::string outputName = cli::rawTrackSheetNameOf(sheetName);
  try {
    if (const std::string kept = keptOutput({outputName}); !kept.empty()) {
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

int decompressFiles(const std::vector<std::string>& operands) {
  int status = 0;
  std::vector<DiscFile> files;
  for (const auto& operandName : operands) {
    if (nameEndsWith(operandName, ".chd") || nameEndsWith(operandName, ".ecm")) {
      if (cli::interrupted) return kInterrupted;
      const int outcome = nameEndsWith(operandName, ".chd") ? decompressChd(operandName) : decompressEcm(operandName);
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
      const int outcome = decompressAudioFiles(operandName, operand.files);
      if (outcome == kInterrupted) return outcome;
      if (outcome != 0) status = outcome;
    }
  }
  for (const auto& file : files) {
    if (cli::interrupted) return kInterrupted;
    const std::string& name = file.path;
    const std::string& extension = file.format;
    if (extension == ".ecm") {
      const int outcome = decompressEcm(name);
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
      if (const std::string kept = keptOutput({output}); !kept.empty()) {
        status = failure(name, kept + " exists already; it is kept (--force replaces it)");
        continue;
      }
      terminal->setLabel(name + " -> " + output, uint64_t{track->sectorCount()} * kSectorSize);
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

// The format of a data file as the user knows it: ".ez", ... or "raw".
std::string formatOf(const std::string& name) {
  const std::string extension = compressedExtensionOf(name);
  return extension.empty() ? "raw" : extension;
}

// A one-pass reader of a whole image: no read-ahead thread, since every sector is read once in
// order on this thread anyway.
std::unique_ptr<Disc> openOnePass(const std::string& name) {
  DriveSettings settings;
  settings.readAhead = false;
  return Disc::open(name, settings);
}

// True when a sheet names a file that is not a raw file (compressed, or shrunk whole by ECM).
bool namesEncodedFiles(Disc& disc) {
  if (disc.sheetName().empty() || disc.sheetName() != disc.openedName()) return false;
  for (const auto& source : disc.drive().sources()) {
    if (!dynamic_cast<const RawFileSource*>(source.get())) return true;
  }
  return false;
}

// What kind of image a person has in front of them, in their words.
std::string imageKind(Disc& disc, const std::string& name) {
  if (namesEncodedFiles(disc)) return "sheet and the data files it names";
  if (nameEndsWith(name, ".chd")) return "CHD image";
  if (nameEndsWith(name, ".ecm")) return "ECM image (whole file)";
  if (const CompressedFormat* format = compressedFormatOf(name)) {
    return std::string(format->extension()) + " compressed track";
  }
  return "raw image (2352-byte sectors)";
}

int info(const std::string& name) {
  if (isSheetName(name) && cli::sheetNamesAudioFiles(name)) return cli::printDiscInfo(name);
  try {
    std::unique_ptr<Disc> disc = openOnePass(name);
    const auto& sources = disc->drive().sources();
    const SectorSource& first = *sources.front();

    std::printf("Image: %s\n", name.c_str());
    std::printf("Format: %s\n", imageKind(*disc, name).c_str());
    std::printf("Length: %s (%u sectors)\n", disc->length().msfText().c_str(),
                disc->length().getAbsoluteFrame() - kLeadInFrames);
    const bool sheetOfEncodedFiles = namesEncodedFiles(*disc);
    if (auto* chd = dynamic_cast<const ChdSource*>(&first)) {
      const auto& header = chd->chdFile().header();
      std::printf("Hunks: %u of %u bytes (%u frames), codecs: %s\n", header.hunkCount, header.hunkBytes,
                  chd->chdFile().framesPerHunk(), chd->chdFile().codecNames().c_str());
      std::printf("Files:\n  %s (%llu bytes)\n", first.fileName().c_str(),
                  static_cast<unsigned long long>(fileSize(first.fileName())));
    } else if (auto* compressed = dynamic_cast<const CompressedTrackSource*>(&first);
               compressed && !sheetOfEncodedFiles) {
      std::printf("Blocks: %u of %u sectors\n", compressed->blockCount(), compressed->runLength());
      std::printf("Files:\n  %s (data, %llu bytes)\n  %s (index)\n", first.fileName().c_str(),
                  static_cast<unsigned long long>(fileSize(first.fileName())), compressed->indexFileName().c_str());
    } else {
      std::printf("Files:\n");
      for (const auto& part : sources) {
        if (sheetOfEncodedFiles) {
          std::printf("  %s (%s, %llu bytes restored)\n", part->fileName().c_str(), formatOf(part->fileName()).c_str(),
                      static_cast<unsigned long long>(part->restoredBytes()));
        } else {
          std::printf("  %s (%llu bytes)\n", part->fileName().c_str(),
                      static_cast<unsigned long long>(part->restoredBytes()));
        }
      }
    }
    if (!disc->sheetName().empty() && disc->sheetName() != first.fileName()) {
      std::printf("Sheet: %s\n", disc->sheetName().c_str());
    }
    // Entry 0 of the list is the lead-out, entry n track n.
    const std::vector<Track>& tracks = disc->tracks();
    std::printf("Tracks:\n  %-8s %-5s  %-8s  %-8s  %s\n", "Track", "Type", "Start", "End", "Length");
    for (size_t t = 1; t < tracks.size(); ++t) {
      std::printf("  %-8zu %-5s  %s  %s  %s\n", t, tracks[t].audio ? "audio" : "data",
                  tracks[t].start.msfText().c_str(), tracks[t].end.msfText().c_str(),
                  tracks[t].length.msfText().c_str());
    }
    if (!tracks.empty()) std::printf("  %-8s %-5s  %s\n", "Lead-out", "", tracks[0].start.msfText().c_str());
    if (sources.size() > 1 || sheetOfEncodedFiles) {
      // Which file holds each track's first sector, and its format.
      std::printf("Track files:\n  %-8s %s\n", "Track", "File (format)");
      for (size_t t = 1; t < tracks.size(); ++t) {
        const uint32_t sector = tracks[t].start.getAbsoluteFrame() - kLeadInFrames;
        for (size_t i = 0; i < sources.size(); ++i) {
          const uint32_t from = disc->drive().firstSectorOf(i);
          if (sector >= from && sector < from + sources[i]->sectorCount()) {
            std::printf("  %-8zu %s (%s)\n", t, sources[i]->fileName().c_str(),
                        formatOf(sources[i]->fileName()).c_str());
          }
        }
      }
    }
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
}

#if KESTRUM_HASH
int hash(const std::vector<std::string>& operands, const std::string& datName, const cli::OutputMode& mode) {
  return cli::hashDiscs(operands, datName, mode);
}
#else
// The hashes come from OpenSSL and the databases are read with pugixml; neither is built for
// Windows, so this build of the tool leaves the command out.
int hash(const std::vector<std::string>&, const std::string&, const cli::OutputMode&) {
  std::fprintf(stderr,
               "kestrum: hash is not part of this build of kestrum (it needs OpenSSL and pugixml, which the "
               "Windows build leaves out); use the Linux build for hashes\n");
  return kFailed;
}
#endif

int writeSample(const std::string& name, uint32_t sectors) {
  if (const std::string kept = keptOutput({name}); !kept.empty()) {
    return failure(name, kept + " exists already; it is kept (--force replaces it)");
  }
  const std::vector<uint8_t> track = sample::makeTrack(sectors);
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) return failure(name, std::string("Cannot create file: ") + std::strerror(errno));
  const bool written = std::fwrite(track.data(), 1, track.size(), out) == track.size();
  if (std::fclose(out) != 0 || !written) {
    std::remove(name.c_str());
    return failure(name, "Cannot write file: " + name);
  }
  std::printf("%s: %u sectors (%zu bytes) of Form 1 data, Form 2 streams and CD audio\n", name.c_str(), sectors,
              track.size());
  return 0;
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool verbose = false;
  cli::OutputMode mode;
  std::string format;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  uint32_t sampleSectors = 4500;
  bool deleteSource = false;
  std::string datName;
  std::string audio;
  std::string codecs, parentName;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help" || a == "help") {
      std::fputs(usageText().c_str(), stdout);
      return 0;
    } else if (a == "--force") {
      replaceOutputs = true;
    } else if (a == "--version") {
      std::printf("kestrum %s\n", KESTRUM_VERSION);
      return 0;
    } else if (a == "-v" || a == "--verbose") {
      verbose = true;
    } else if (a == "--delete-source") {
      deleteSource = true;
    } else if (a == "-q" || a == "--quiet") {
      mode.quiet = true;
    } else if (a == "--json") {
      mode.json = true;
    } else if (a == "--format" || a == "-f" || a == "--threads" || a == "-j" || a == "--sectors" || a == "--dat" ||
               a == "--audio" || a == "--codecs" || a == "--parent") {
      if (i + 1 >= args.size()) return usageError(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--format" || a == "-f") {
        format = value;
      } else if (a == "--dat") {
        datName = value;
      } else if (a == "--audio") {
        audio = value;
      } else if (a == "--codecs" || a == "--parent") {
        (a == "--codecs" ? codecs : parentName) = value;
      } else if (a == "--sectors") {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n == 0 || n > 360000)
          return usageError("bad sector count '" + value + "'");
        sampleSectors = static_cast<uint32_t>(n);
      } else {
        char* end = nullptr;
        const unsigned long n = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n == 0 || n > 256) return usageError("bad thread count '" + value + "'");
        threads = static_cast<unsigned>(n);
      }
    } else if (a.rfind("--format=", 0) == 0) {
      format = a.substr(9);
    } else if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return usageError("unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.empty()) return usageError("no command given");

  auto dialogsOwned = std::make_unique<cli::TerminalDialogs>(verbose, mode.quiet || mode.json);
  terminal = dialogsOwned.get();
  installDialogs(std::move(dialogsOwned));
  cli::stopOnSignals();

  const std::string command = operands.front();
  const std::vector<std::string> files(operands.begin() + 1, operands.end());
  if (mode.json && command != "info" && command != "verify" && command != "hash") {
    return usageError("--json applies to info, verify and hash");
  }
  // The commands that do not take the output mode print what they did on standard output.
  if (mode.quiet && command != "info" && command != "verify" && command != "hash") cli::silenceStandardOutput();
  if (command == "compress") {
    if (format.empty()) format = kDefaultFormat;
    if (files.empty()) return usageError("compress needs at least one FILE");
    if (format == "chd") {
      if (!audio.empty()) return usageError("--audio applies to the block formats, not to --format chd");
      cli::ChdCompressRequest request{{}, deleteSource, replaceOutputs};
      std::string why;
      if (!codecs.empty() && !parseChdCodecs(codecs, request.write.codecs, why)) return usageError(why);
      request.write.threads = threads;
      request.write.parentName = parentName;
      return cli::compressToChd(files, request, *terminal);
    }
    if (!codecs.empty() || !parentName.empty()) return usageError("--codecs and --parent apply to --format chd only");
    return compressFiles(format, threads, deleteSource, files, audio);
  }
  if (!codecs.empty() || !parentName.empty()) return usageError("--codecs and --parent apply to compress only");
  if (!audio.empty()) return usageError("--audio applies to compress only");
  if (!format.empty()) return usageError("--format applies to compress only");
  if (deleteSource) return usageError("--delete-source applies to compress only");
  if (command == "hash") {
    if (files.empty()) return usageError("hash needs at least one IMAGE or FILE");
    return hash(files, datName, mode);
  }
  if (!datName.empty()) return usageError("--dat applies to hash only");
  if (command == "decompress") {
    if (files.empty()) return usageError("decompress needs at least one FILE");
    return decompressFiles(files);
  }
  if (command == "info" || command == "verify") {
    if (files.size() != 1) return usageError(command + " needs exactly one IMAGE");
    return command == "info" ? info(files[0]) : cli::verifyImages(files, *terminal, mode);
  }
  if (command == "sample") {
    if (files.size() != 1) return usageError("sample needs exactly one FILE");
    return writeSample(files[0], sampleSectors);
  }
  return usageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  return cli::runGuarded([&] { return run(argc, argv); });
}
