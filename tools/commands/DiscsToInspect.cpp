/*
 * Turns a command's operands into a flat list of discs and words the heading of each. Every disc
 * found is entered both in found.discs and as work in a RunPlan, at the same index. Once all
 * operands are in, the plan is settled, and a second loop leaves out the dropped works and spreads
 * a PBP of several discs into one entry each. discHeading depends on the resulting order, since it
 * numbers a playlist's discs by their neighbours.
 */
#include "commands/DiscsToInspect.h"

#include "base/Exception.h"
#include "commands/OperandList.h"
#include "commands/RunPlan.h"
#include "formats/DiscFiles.h"
#include "formats/ImageDiscs.h"
#include "formats/PbpLayout.h"
#include "formats/Playlist.h"
#include "platform/PathFacts.h"

namespace kestrum::cli {
namespace {

// The files a disc is read from: its sheet and the files the sheet names that are there.
std::vector<std::string> filesOf(const std::string& name) {
  std::vector<std::string> files{name};
  if (!discfiles::isSheetName(name)) return files;
  try {
    std::vector<Exception> missing;
    for (const auto& file : discfiles::listDiscFiles(name, true, &missing)) files.push_back(file.path);
  } catch (const Exception&) {
    // The command reports the sheet that cannot be read.
  }
  return files;
}

}  // namespace

DiscsToInspect collectDiscsToInspect(const std::vector<std::string>& operands, bool sayDropped, bool anyFile) {
  DiscsToInspect found;
  RunPlan plan;
  // Both lists grow only here: an entry in one alone would shift the dropped flags onto the wrong
  // discs.
  const auto add = [&](const std::string& name, const std::string& playlist, bool fromFolder) {
    found.discs.push_back(InspectedDisc{name, playlist});
    PlannedWork work;
    work.subject = name;
    work.inputs = filesOf(name);
    work.quiet = fromFolder || !sayDropped;
    plan.add(std::move(work));
  };
  for (const std::string& operand : operands) {
    if (isPlaylistName(operand)) {
      std::vector<PlaylistDisc> named;
      try {
        named = readPlaylist(operand);
      } catch (const Exception&) {
        add(operand, "", false);  // the command says why it cannot be read
        continue;
      }
      for (const PlaylistDisc& disc : named) add(disc.name, operand, false);
      continue;
    }
    if (anyFile && !isFolder(operand)) {
      add(operand, "", false);
      continue;
    }
    // One operand per call keeps the discs in the order given, with playlists in between.
    const OperandList list = collectOperands({operand}, OperandPurpose::inspect);
    // A later operand that succeeds must not clear an earlier failure.
    if (list.status != 0) found.status = list.status;
    for (const DiscOperand& disc : list.discs) add(disc.name, "", disc.fromFolder);
  }
  plan.settle();
  std::vector<InspectedDisc> kept;
  for (size_t i = 0; i < found.discs.size(); ++i) {
    if (plan.works()[i].dropped) continue;
    const InspectedDisc& disc = found.discs[i];
    std::size_t discs = 0;
    try {
      if (pbp::isPbpName(disc.name)) discs = discLabels(disc.name).size();
    } catch (const Exception&) {
      // The command reports the PBP that cannot be read.
    }
    // 0 means no PBP, or one that cannot be read; like a PBP of one disc it stays a single entry.
    if (discs < 2) {
      kept.push_back(disc);
      continue;
    }
    // The PBP's own name goes in as the playlist, which is what discHeading tests for. Three discs
    // give n 0, 1 and 2.
    for (std::size_t n = 0; n < discs; ++n) kept.push_back(InspectedDisc{disc.name, disc.name, n});
  }
  found.discs = std::move(kept);
  return found;
}

std::string discHeading(const std::vector<InspectedDisc>& discs, size_t n) {
  if (discs[n].playlist.empty()) return "";
  // Walks back over neighbours of the same playlist: with n 5 and a run that starts at 3, the
  // heading says Disc 3.
  size_t first = n;
  while (first > 0 && discs[first - 1].playlist == discs[n].playlist) --first;
  if (discs[n].playlist == discs[n].name) {
    return (n == 0 ? "" : "\n") + std::string("Disc ") + std::to_string(discs[n].disc + 1) + " of " + discs[n].name;
  }
  return (n == 0 ? "" : "\n") + std::string("Disc ") + std::to_string(n - first + 1) + " of " + discs[n].playlist +
         ": " + discs[n].name;
}

}  // namespace kestrum::cli
