/*
 * Builds a small mixed-mode disc image with its cue sheet, has chdman turn it into CHDs, and
 * patches the results into variants chdman does not make itself. The constructor writes the image
 * and the sheet; makeChd compresses whatever the sheet describes at that moment. The two variant
 * makers call makeChd, edit the file's bytes in memory at places found through ChdFile's hunk map,
 * and write them back without changing any length, so the map stays valid.
 */
#include "support/ChdDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/CDTime.h"
#include "chd/ChdFile.h"

namespace kestrum::test {

ChdDisc::ChdDisc() {
  uint32_t lba = 0;
  for (; lba < 60; ++lba) append(raw, mode2Sector(lba + 150, lba, lba % 3 == 2));
  for (; lba < 65; ++lba) append(raw, mode1Sector(lba + 150, lba));
  // The sums follow the cue sheet below: 65 + 10 = 75 frames is 00:01:00, 30 more is 105 or
  // 00:01:30, and 23 more is 128 or 00:01:53, where track 4 starts. A change to one count must be
  // carried into the sheet's times.
  for (; lba < 65 + 10 + 30 + 23; ++lba) append(raw, noise(kSectorSize, 1000 + lba));
  for (uint32_t i = 0; i < 7; ++i, ++lba) append(raw, mode2Sector(lba + 150, lba, false));
  writeFile(bin, raw);
  writeFile(cue,
            "FILE \"disc.bin\" BINARY\n"
            "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:00:65\n    INDEX 01 00:01:00\n"
            "  TRACK 03 AUDIO\n    PREGAP 00:00:20\n    INDEX 01 00:01:30\n"
            "  TRACK 04 MODE2/2352\n    INDEX 01 00:01:53\n");
}

std::string ChdDisc::makeChd(const std::string& codec) {
  const std::string out = dir.file("disc-" + (codec.empty() ? std::string("default") : codec) + ".chd");
  const std::string command = "chdman createcd -f -i '" + cue + "' -o '" + out + "'" +
                              (codec.empty() ? "" : " -c " + codec) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return out;
}

std::string damagedHunkChd(ChdDisc& disc) {
  const std::string good = disc.makeChd("cdzl");
  EXPECT_FALSE(good.empty());
  if (good.empty()) return "";
  Bytes file = readFile(good);
  // Copied by value, because the ChdFile is a temporary that is gone after this statement.
  const chd::HunkEntry first = ChdFile(good).hunkMap().front();
  EXPECT_EQ(first.kind, chd::HunkKind::codec0);
  if (first.kind != chd::HunkKind::codec0) return "";
  for (size_t i = 0; i < 16; ++i) file[first.offset + first.length / 2 + i] ^= 0xFF;
  const std::string name = disc.dir.file("hunk.chd");
  writeFile(name, file);
  return name;
}

Bytes cookedSubchannel(uint32_t frame) {
  Bytes sub(96);
  for (uint32_t c = 0; c < 8; ++c)
    for (uint32_t k = 0; k < 12; ++k) sub[c * 12 + k] = static_cast<uint8_t>(16 * frame + c + k);
  return sub;
}

std::string storedSubchannelChd(ChdDisc& disc, bool interleaved) {
  // This replaces the disc's sheet for good, so a later makeChd on the same disc sees one track
  // only.
  writeFile(disc.cue, "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
  const std::string chd = disc.makeChd("none");
  if (chd.empty()) return "";
  Bytes file = readFile(chd);
  const std::string text(file.begin(), file.end());
  const size_t at = text.find("TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE");
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return "";
  const size_t end = text.find('\0', at);
  std::string replacement = std::string("TRACK:1 TYPE:MODE2_RAW SUBTYPE:") + (interleaved ? "RW_RAW" : "RW") +
                            " FRAMES:" + std::to_string(disc.raw.size() / kSectorSize) + " PREGAP:0 PGTYPE:MODE1";
  EXPECT_LE(replacement.size(), end - at);
  // Spaces fill the text up to its old end, so the metadata keeps its length and nothing after it
  // moves.
  replacement.resize(end - at, ' ');
  std::copy(replacement.begin(), replacement.end(), file.begin() + static_cast<long>(at));
  const ChdFile plain(chd);
  const uint32_t frames = static_cast<uint32_t>(disc.raw.size() / kSectorSize);
  for (uint32_t f = 0; f < frames; ++f) {
    const chd::HunkEntry& hunk = plain.hunkMap()[f / plain.framesPerHunk()];
    // Skips the earlier frames of the hunk and then this frame's sector data, to reach its 96
    // subchannel bytes.
    uint8_t* sub = file.data() + hunk.offset + (f % plain.framesPerHunk()) * chd::kFrameBytes + kSectorSize;
    const Bytes want = cookedSubchannel(f);
    if (!interleaved) {
      std::copy(want.begin(), want.end(), sub);
      continue;
    }
    // Byte i collects bit i of each channel, channel 0 in the top bit. For frame 1 the channels
    // begin with bytes 16 to 23: bit 3 is set in all eight, so sub[3] is 0xFF, and bit 7 only in
    // the odd channels, so sub[7] is 0x55.
    for (uint32_t i = 0; i < 96; ++i) {
      sub[i] = 0;
      for (uint32_t c = 0; c < 8; ++c)
        if (want[c * 12 + i / 8] & (0x80u >> (i % 8))) sub[i] |= static_cast<uint8_t>(0x80u >> c);
    }
  }
  writeFile(chd, file);
  return chd;
}

}  // namespace kestrum::test
