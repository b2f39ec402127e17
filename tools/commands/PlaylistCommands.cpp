/*
 * Expands playlists into disc names and hands those to the ordinary commands. For compress, the
 * other operands are done first, then each playlist in turn, whose new playlist is written only
 * once its discs gave status 0. The m3u command goes the other way, from a folder's file names
 * through redumpDiscSets to a playlist for each complete set. Both write through a temporary file,
 * so the final name appears only on a finished playlist. A failure is remembered while the
 * remaining work goes on, but an interrupted disc or compression ends the loop.
 */
#include "commands/PlaylistCommands.h"

#include <cstdio>

#include "ChdCompress.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "codec/CompressedFormats.h"
#include "commands/Commands.h"
#include "commands/ExitStatus.h"
#include "commands/RedumpDiscSets.h"
#include "formats/DiscFiles.h"
#include "formats/ImageName.h"
#include "formats/Playlist.h"
#include "StopSignals.h"
#include "TerminalDialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "platform/TemporaryFiles.h"

namespace kestrum::cli {
namespace {

// The discs of a playlist, or the error shown and nothing.
bool discsOf(const std::string& playlist, std::vector<PlaylistDisc>& discs) {
  try {
    discs = readPlaylist(playlist);
    return true;
  } catch (const Exception& e) {
    showError(e);
    failure(playlist, e.summary());
    return false;
  }
}

// The playlist's text, one line per disc, as the plug-in reads it.
int writePlaylist(const std::string& name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  removeStaleTemporaries(name);
  TemporaryFile file;
  // The steps run in this order and stop at the first that fails. The text is synced before the
  // rename, so that a crash cannot leave the final name on a partly written playlist.
  if (!file.create(name) || !file.write(text.data(), text.size()) || !file.syncToDisk() || !file.renameToFinal() ||
      !file.close()) {
    return failure(name, "Cannot write the playlist: " + file.error());
  }
  return 0;
}

// The line naming a disc's compressed copy: a CHD of the disc; for the block formats a sheet
// stands for its compressed files, and a bare file becomes FILE.<format>.
std::string compressedLine(const std::string& written, const std::string& format) {
  if (format == "chd") return chdNameFor(written);
  // These lines stay true after compression; only a bare file such as x.bin gains the format's
  // extension.
  if (discfiles::isSheetName(written) || compressedFormatOf(written) || nameEndsWith(written, ".ecm")) return written;
  return written + "." + format;
}

// Both separators count on every platform and the last one wins: "a/b\c.bin" gives "c.bin".
std::string withoutFolder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int compressPlaylist(const CommandOptions& options, const std::string& playlist, const CommandContext& context) {
  std::vector<PlaylistDisc> discs;
  if (!discsOf(playlist, discs)) return kFailed;
  // Settled here for the playlist's name and lines only. compressCommand gets the options
  // unchanged, with format still empty when none was given, so it must fall back on the same
  // default or the lines would name the wrong files.
  const std::string format = options.format.empty() ? defaultCompressedFormat().name() : options.format;
  // With --output the new files, and so their playlist, are in the output folder.
  const std::string output = context.outputPath(withoutLastExtension(playlist) + " (" + format + ").m3u");
  // Asked before any disc is compressed, so that a playlist that has to be kept does not cost the
  // whole compression first.
  if (const std::string kept = context.keptOutput({output}); !kept.empty()) return outputKept(playlist, kept);
  std::vector<std::string> names;
  for (const PlaylistDisc& disc : discs) names.push_back(disc.name);
  const int status = compressCommand(options, names, context);
  // One failed disc holds back the playlist, which would otherwise name a file that may not be
  // there. An interrupt is passed on without a line of its own.
  if (status != 0) {
    if (status != kInterrupted) failure(playlist, "not every disc was compressed; no playlist written");
    return status;
  }
  std::vector<std::string> lines;
  for (const PlaylistDisc& disc : discs) {
    const std::string line = compressedLine(disc.written, format);
    // With an output folder the new files lie beside the new playlist, so a folder left in the
    // line would point away from them.
    lines.push_back(context.outputFolder.empty() ? line : withoutFolder(line));
  }
  if (const int written = writePlaylist(output, lines); written != 0) return written;
  std::printf("%s written: the %zu discs of %s as %s\n", output.c_str(), discs.size(), playlist.c_str(), format.c_str());
  return 0;
}

std::string inFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// A set that is refused or fails does not stop the sets after it; the status returned is that of
// the last such set.
int playlistsOfFolder(const std::string& folder, const CommandContext& context) {
  if (!pathExists(folder)) return failure(folder, "No such folder");
  if (isRegularFile(folder)) return failure(folder, "not a folder: m3u takes the folders that hold the discs");
  int status = 0;
  size_t written = 0;
  for (const DiscSet& set : redumpDiscSets(namesInFolder(folder))) {
    const std::string output = inFolder(folder, set.game + ".m3u");
    bool whole = true;
    // The numbers come from map keys, ascending and without repeats, so comparing each with its
    // position is enough: 1, 2, 3 is whole, while 1, 3 fails at i = 1, where 2 is expected. Disc 1
    // alone passes here and is caught by the size test below.
    for (size_t i = 0; i < set.numbers.size(); ++i) whole = whole && set.numbers[i] == i + 1;
    if (!whole || set.discs.size() < 2) {
      std::string found;
      for (unsigned n : set.numbers) found += (found.empty() ? "" : ", ") + std::to_string(n);
      status = failure(output, "discs " + found + " of " + set.game +
                                   " found, not discs 1 to N of a game of several discs; no playlist written");
      continue;
    }
    if (const std::string kept = context.keptOutput({output}); !kept.empty()) {
      status = outputKept(folder, kept);
      continue;
    }
    if (const int outcome = writePlaylist(output, set.discs); outcome != 0) {
      status = outcome;
      continue;
    }
    ++written;
    std::printf("%s written:", output.c_str());
    for (size_t i = 0; i < set.discs.size(); ++i) std::printf("%s %s", i == 0 ? "" : ",", set.discs[i].c_str());
    std::printf("\n");
  }
  // The status is tested too, so that a folder whose sets all failed is not said to have none.
  if (written == 0 && status == 0) {
    std::printf("%s: no game of several discs (\"Game (Disc 1).cue\", \"Game (Disc 2).cue\", ...)\n", folder.c_str());
  }
  return status;
}

}  // namespace

bool anyPlaylist(const std::vector<std::string>& operands) {
  for (const std::string& operand : operands) {
    if (isPlaylistName(operand)) return true;
  }
  return false;
}

int forEachDisc(const std::string& name, const std::function<int(const std::string& disc)>& command) {
  if (!isPlaylistName(name)) return command(name);
  std::vector<PlaylistDisc> discs;
  if (!discsOf(name, discs)) return kFailed;
  int status = 0;
  for (size_t i = 0; i < discs.size(); ++i) {
    if (interrupted) return kInterrupted;
    std::printf("%sDisc %zu of %s: %s\n", i == 0 ? "" : "\n", i + 1, name.c_str(), discs[i].name.c_str());
    // Flushed so that the heading is out before the command writes anything to standard error.
    std::fflush(stdout);
    const int outcome = command(discs[i].name);
    std::fflush(stdout);
    if (outcome == kInterrupted) return outcome;
    // The first failure is kept and the later discs still run: outcomes 0, 2, 1 give 2.
    if (outcome != 0 && status == 0) status = outcome;
  }
  return status;
}

// Appends to discs without clearing it, so several operands can be gathered in one list; when the
// playlist cannot be read, nothing is added.
bool discsOfPlaylist(const std::string& name, std::vector<std::string>& discs) {
  if (!isPlaylistName(name)) {
    discs.push_back(name);
    return true;
  }
  std::vector<PlaylistDisc> found;
  if (!discsOf(name, found)) return false;
  for (const PlaylistDisc& disc : found) discs.push_back(disc.name);
  return true;
}

int compressWithPlaylists(const CommandOptions& options, const std::vector<std::string>& operands,
                          const CommandContext& context) {
  std::vector<std::string> others;
  for (const std::string& operand : operands) {
    if (!isPlaylistName(operand)) others.push_back(operand);
  }
  // With playlists alone there is nothing to compress here, and compressCommand is not called with
  // an empty list.
  int status = others.empty() ? 0 : compressCommand(options, others, context);
  for (const std::string& operand : operands) {
    if (status == kInterrupted) return status;
    if (!isPlaylistName(operand)) continue;
    const int outcome = compressPlaylist(options, operand, context);
    // The first failure is kept, except that an interrupt replaces it, so that the next turn of
    // the loop returns at once.
    if (outcome != 0 && (status == 0 || outcome == kInterrupted)) status = outcome;
  }
  return status;
}

int m3uCommand(const std::vector<std::string>& folders, const CommandContext& context) {
  int status = 0;
  for (const std::string& folder : folders) {
    const int outcome = playlistsOfFolder(folder, context);
    if (outcome != 0 && status == 0) status = outcome;
  }
  return status;
}

}  // namespace kestrum::cli
