/*
 * Describes discs as text for a person or as JSON for a script. infoCommand expands its operands
 * into discs, and each goes through describe, which builds a DiscDescription, hands it to the
 * printer it was given, and turns an exception into a message and a failing status. Text goes out
 * disc by disc, while JSON is gathered in one JsonWriter and printed once when complete. A disc
 * that fails does not keep the others in a list from being described.
 */
#include "commands/Commands.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "JsonWriter.h"
#include "TerminalDialogs.h"
#include "base/Exception.h"
#include "commands/DiscDescription.h"
#include "commands/DiscsToInspect.h"
#include "commands/ExitStatus.h"
#include "commands/PlaylistCommands.h"
#include "formats/Playlist.h"
#include "platform/ErrorDisplay.h"
#include "platform/PathFacts.h"

namespace kestrum::cli {
namespace {

void printDescription(const DiscDescription& d) {
  std::printf("Image: %s\n", d.image.c_str());
  std::printf("Format: %s\n", d.kind.c_str());
  std::printf("Length: %s (%u sectors)\n", d.length.msfText().c_str(), d.sectors);
  // The description must hold at least one file, since front on an empty vector is undefined.
  const DescribedFile& first = d.files.front();
  // The order of these cases matters: a CHD first, then blocks without an index, then a compressed
  // track opened directly, recognised by its index. A sheet of data files skips the index case, so
  // that all its files are listed by the last one.
  if (d.chd) {
    std::printf("Hunks: %u of %u bytes (%u frames), codecs: %s\n", d.chd->hunks, d.chd->hunkBytes,
                d.chd->framesPerHunk, d.chd->codecs.c_str());
    std::printf("Files:\n  %s (%llu bytes)\n", first.name.c_str(), static_cast<unsigned long long>(first.storedBytes));
  } else if (first.blocks > 0 && first.index.empty()) {  // a PBP's disc
    std::printf("Blocks: %u of %u sectors\n", first.blocks, first.blockSectors);
    std::printf("Files:\n  %s (%llu bytes)\n", first.name.c_str(), static_cast<unsigned long long>(first.storedBytes));
  } else if (!first.index.empty() && !d.sheetOfDataFiles) {
    std::printf("Blocks: %u of %u sectors\n", first.blocks, first.blockSectors);
    std::printf("Files:\n  %s (data, %llu bytes)\n  %s (index)\n", first.name.c_str(),
                static_cast<unsigned long long>(first.storedBytes), first.index.c_str());
  } else {
    std::printf("Files:\n");
    for (const DescribedFile& file : d.files) {
      if (d.sheetOfDataFiles) {
        std::printf("  %s (%s, %llu bytes restored)\n", file.name.c_str(), file.format.c_str(),
                    static_cast<unsigned long long>(file.restoredBytes));
      } else {
        // Restored bytes here, where the cases above print the stored size of a single file.
        std::printf("  %s (%llu bytes)\n", file.name.c_str(), static_cast<unsigned long long>(file.restoredBytes));
      }
    }
  }
  if (!d.sheet.empty()) std::printf("Sheet: %s\n", d.sheet.c_str());
  for (const DescribedFile& file : d.files) {
    if (!file.checksumNote.empty()) {
      std::printf("Checksum: none in %s: %s\n", file.name.c_str(), file.checksumNote.c_str());
    }
  }
  const std::vector<Track>& tracks = d.tracks;
  std::printf("Tracks:\n  %-8s %-5s  %-8s  %-8s  %s\n", "Track", "Type", "Start", "End", "Length");
  // Entry 0 is the lead-out and the tracks begin at 1: a vector of 3 entries prints tracks 1 and
  // 2. An empty vector prints none.
  for (size_t t = 1; t < tracks.size(); ++t) {
    std::printf("  %-8zu %-5s  %s  %s  %s\n", t, tracks[t].audio ? "audio" : "data",
                tracks[t].start.msfText().c_str(), tracks[t].end.msfText().c_str(),
                tracks[t].length.msfText().c_str());
  }
  if (!tracks.empty()) std::printf("  %-8s %-5s  %s\n", "Lead-out", "", tracks[0].start.msfText().c_str());
  // With a single file and no sheet of data files, each track could only be in that file, so the
  // table is left out.
  if (d.files.size() > 1 || d.sheetOfDataFiles) {
    // Which file holds each track's first sector, and its format.
    std::printf("Track files:\n  %-8s %s\n", "Track", "File (format)");
    for (size_t t = 1; t < tracks.size(); ++t) {
      // A negative index means no file is known for the track. trackFile is indexed by track
      // number, so it must be as long as tracks.
      if (d.trackFile[t] < 0) continue;
      const DescribedFile& file = d.files[static_cast<size_t>(d.trackFile[t])];
      std::printf("  %-8zu %s (%s)\n", t, file.name.c_str(), file.format.c_str());
    }
  }
}

// The same facts as one JSON object, added to json; the whole document when it names the command.
void writeDescription(const DiscDescription& d, JsonWriter& json, bool namingTheCommand, const std::string& playlist,
                      std::size_t disc) {
  json.beginObject();
  if (namingTheCommand) json.value("command", "info");
  json.value("image", d.image);
  // disc counts from 0, so the first is written as 1.
  if (playlist == d.image) json.value("disc", static_cast<uint64_t>(disc + 1));  // of a PBP of several discs
  if (!playlist.empty()) json.value("playlist", playlist);
  json.value("format", d.kind);
  json.value("length", d.length.msfText()).value("sectors", d.sectors);
  if (!d.sheet.empty()) {
    json.value("sheet", d.sheet);
  } else {
    // The key is written even without a sheet, as null, whereas "chd" below appears only when
    // there is one.
    json.null("sheet");
  }
  if (d.chd) {
    json.beginObject("chd").value("hunks", d.chd->hunks).value("hunkBytes", d.chd->hunkBytes);
    json.value("framesPerHunk", d.chd->framesPerHunk).value("codecs", d.chd->codecs).end();
  }
  json.beginArray("files");
  for (const DescribedFile& file : d.files) {
    json.beginObject().value("name", file.name).value("format", file.format);
    // Whether a file has a checksum is read from its note: an empty note means it has one, and a
    // note gives the reason why not.
    json.value("restoredBytes", file.restoredBytes).flag("checksum", file.checksumNote.empty());
    if (!file.checksumNote.empty()) json.value("note", file.checksumNote);
    if (!file.index.empty()) {
      json.value("index", file.index).value("blocks", file.blocks).value("blockSectors", file.blockSectors);
    }
    json.end();
  }
  json.end();
  json.beginArray("tracks");
  // Numbers tracks from 1 as the text does, with entry 0 kept for "leadOut" after the list.
  for (size_t t = 1; t < d.tracks.size(); ++t) {
    const Track& track = d.tracks[t];
    json.beginObject().value("number", static_cast<uint64_t>(t)).value("type", track.audio ? "audio" : "data");
    json.value("start", track.start.msfText()).value("end", track.end.msfText());
    json.value("length", track.length.msfText());
    // A track with no known file has no "file" key.
    if (d.trackFile[t] >= 0) json.value("file", d.files[static_cast<size_t>(d.trackFile[t])].name);
    json.end();
  }
  json.end();
  if (!d.tracks.empty()) json.value("leadOut", d.tracks[0].start.msfText());
  json.end();
}

// The disc described through print; the exit status.
template <typename Print>
int describe(const std::string& name, std::size_t disc, Print print) {
  try {
    // describeDisc finishes before print starts, so a disc that cannot be described leaves no
    // half-written text and adds nothing to the JSON. An exception thrown by print is caught here
    // as well.
    print(describeDisc(name, disc));
    return 0;
  } catch (const Exception& e) {
    showError(e);
    return failure(name, e.summary());
  } catch (const std::exception& e) {
    return failure(name, e.what());
  }
}

int info(const std::string& name, std::size_t disc) { return describe(name, disc, printDescription); }

// Adds one object to json and prints nothing on stdout; the caller prints the document once it is
// closed.
int infoJson(const std::string& name, JsonWriter& json, bool namingTheCommand, const std::string& playlist = "",
             std::size_t disc = 0) {
  return describe(name, disc,
                  [&](const DiscDescription& d) { writeDescription(d, json, namingTheCommand, playlist, disc); });
}

}  // namespace

int infoCommand(const std::vector<std::string>& names, const CommandContext& context) {
  const OutputMode& mode = context.mode;
  const DiscsToInspect found = collectDiscsToInspect(names, !mode.json);
  const std::vector<InspectedDisc>& discs = found.discs;
  // Begins with the status of collecting the operands, so a failure there survives even if every
  // disc found is described.
  int status = found.status;
  if (!mode.json) {
    if (mode.quiet) silenceStandardOutput();
    for (size_t n = 0; n < discs.size(); ++n) {
      if (interrupted) return kInterrupted;
      const std::string heading = discHeading(discs, n);
      // A blank line between two discs, as between two discs of a playlist.
      std::printf("%s%s", heading.empty() && n > 0 ? "\n" : "", heading.empty() ? "" : (heading + "\n").c_str());
      // Sends the heading out before the disc is opened, so that an error message on stderr comes
      // after the heading it belongs to.
      std::fflush(stdout);
      const int outcome =
          forEachDisc(discs[n].name, [&](const std::string& disc) { return info(disc, discs[n].disc); });  // a playlist left here cannot be read: says why
      std::fflush(stdout);
      // The first failure is kept and the loop goes on: outcomes 0, 1, 0 give 1.
      if (outcome != 0 && status == 0) status = outcome;
    }
    return status;
  }
  JsonWriter json;
  // One disc alone is the document itself, as it always was; a playlist's discs or many discs
  // are a list.
  if (discs.size() == 1 && discs[0].playlist.empty() && names.size() == 1 && !isFolder(names[0])) {
    // A failure returns before the print, so stdout gets no JSON at all in this form.
    if (const int outcome = infoJson(discs[0].name, json, true); outcome != 0) return outcome;
    std::printf("%s\n", json.text().c_str());
    return status;
  }
  // A folder takes this list form even when just one disc is found in it, so the shape does not
  // depend on how many it holds.
  json.beginObject().value("command", "info");
  if (names.size() == 1 && isPlaylistName(names[0])) json.value("playlist", names[0]);
  json.beginArray("discs");
  for (const InspectedDisc& disc : discs) {
    std::vector<std::string> none;
    // Called for its result alone, and the names it collects are dropped. A playlist that cannot
    // be read fails the command and is left out of the list.
    if (isPlaylistName(disc.name) && !discsOfPlaylist(disc.name, none)) {
      status = kFailed;
      continue;
    }
    // A failed disc has written nothing to json, so the array stays well formed and simply lacks
    // it.
    if (const int outcome = infoJson(disc.name, json, false, disc.playlist, disc.disc); outcome != 0 && status == 0) {
      status = outcome;
    }
  }
  // Closes the array and then the object. The document is printed even when some discs failed, so
  // a reader needs the exit status to know whether it is complete.
  json.end().end();
  std::printf("%s\n", json.text().c_str());
  return status;
}

}  // namespace kestrum::cli
