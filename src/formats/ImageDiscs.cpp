#include "formats/ImageDiscs.h"

#include "base/Exception.h"
#include "formats/PbpLayout.h"
#include "formats/Playlist.h"

namespace kestrum {

bool mayHoldSeveralDiscs(const std::string& name) { return isPlaylistName(name) || pbp::isPbpName(name); }

std::vector<std::string> discLabels(const std::string& name) {
  std::vector<std::string> labels;
  if (isPlaylistName(name)) {
    const std::vector<PlaylistDisc> discs = readPlaylist(name);
    for (std::size_t i = 0; i < discs.size(); ++i) labels.push_back(playlistDiscLabel(i, discs[i].name));
    return labels;
  }
  if (!pbp::isPbpName(name)) return labels;
  RegularFile file;
  if (!file.open(name)) throwError(site::imageFileMissing, "Cannot open file: " + name, file.error());
  const std::vector<uint64_t> starts = pbp::discStarts(file, name);
  if (starts.size() < 2) return labels;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::string id = pbp::readDisc(file, name, starts[i], i).id;
    labels.push_back(playlistDiscLabel(i, name) + (id.empty() ? "" : " (" + id + ")"));
  }
  return labels;
}

}  // namespace kestrum
