// make_pbp OUT.pbp [--stored|--alternating] DISC...: a PBP of the discs given, for the e2e
// scripts and by hand, written by PbpWriter. Each DISC is one of
//   --disc ID IMAGE.bin STARTS   a raw image of 2352-byte sectors from 00:02:00 and its tracks'
//                                INDEX 01 as "d0,a4500" (d data, a audio, then the sector)
//   --pattern LENGTHS FIRST      Fixtures.h pattern (data) and audio sectors, tracks as "d200,a170"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "support/Fixtures.h"
#include "support/PbpWriter.h"
#include "support/TempDir.h"

using namespace kestrum::test;

namespace {

std::vector<std::pair<bool, uint32_t>> trackList(const std::string& text) {
  std::vector<std::pair<bool, uint32_t>> tracks;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (item.size() < 2 || (item[0] != 'a' && item[0] != 'd')) throw std::runtime_error("bad track: " + item);
    tracks.emplace_back(item[0] == 'a', static_cast<uint32_t>(std::stoul(item.substr(1))));
  }
  return tracks;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 3) {
      std::fprintf(stderr, "usage: make_pbp OUT.pbp [--stored|--alternating] (--disc ID IMAGE STARTS | --pattern LENGTHS FIRST)...\n");
      return 2;
    }
    pbpfile::Blocks blocks = pbpfile::Blocks::deflated;
    std::vector<pbpfile::DiscToWrite> discs;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--stored") {
        blocks = pbpfile::Blocks::stored;
      } else if (arg == "--alternating") {
        blocks = pbpfile::Blocks::alternating;
      } else if (arg == "--disc" && i + 3 < argc) {
        pbpfile::DiscToWrite disc;
        disc.id = argv[i + 1];
        disc.sectors = readFile(argv[i + 2]);
        for (const auto& [audio, lba] : trackList(argv[i + 3])) disc.tracks.push_back(pbpfile::TrackStart{audio, lba});
        discs.push_back(std::move(disc));
        i += 3;
      } else if (arg == "--pattern" && i + 2 < argc) {
        discs.push_back(pbpfile::patternDisc(trackList(argv[i + 1]), static_cast<uint32_t>(std::stoul(argv[i + 2])), blocks));
        discs.back().id = "SLUS_0059" + std::to_string(discs.size() + 3);
        i += 2;
      } else {
        throw std::runtime_error("unknown argument: " + arg);
      }
    }
    for (auto& disc : discs) disc.blocks = blocks;
    writeFile(argv[1], pbpfile::writePbp(discs).bytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pbp: %s\n", e.what());
    return 1;
  }
}
