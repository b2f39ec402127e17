// Opening an image by its name: each kind of name gives the right sources (one per file of a
// sheet, each of its kind), the sheet that describes the disc read once, and the base name
// beside which companion files are looked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/ContainerFixtures.h"
#include "SourceReads.h"
#include "base/CDTime.h"
#include "base/Exception.h"
#include "codec/Ecm.h"
#include "codec/EcmSector.h"
#include "formats/ChdSource.h"
#include "formats/CompressedTrackSource.h"
#include "formats/EcmImageSource.h"
#include "formats/IsoFileSource.h"
#include "formats/RawFileSource.h"
#include "formats/openImage.h"
#include "support/Fixtures.h"
#include "support/HeadlessScope.h"
#include "support/TempDir.h"

using namespace kestrum;
using namespace kestrum::test;

namespace {

// Numbers the tracks on across the files, one Mode 2 track to a FILE line. Each INDEX 01 is
// 00:00:00 because a cue sheet's times count from the start of the file they stand under. For
// a.bin and b.bin the text gives TRACK 01 in the first and TRACK 02 in the second; the fixed 0
// before the number fits up to nine files.
std::string cueFor(const std::vector<std::string>& files) {
  std::string text;
  for (size_t i = 0; i < files.size(); ++i) {
    text += "FILE \"" + files[i] + "\" BINARY\n  TRACK 0" + std::to_string(i + 1) + " MODE2/2352\n    INDEX 01 00:00:00\n";
  }
  return text;
}

// typeid on a reference gives the object's own class and compares it exactly, so a class derived
// from one of these would come out as "?". A new kind of source needs a line here before the table
// below can name it.
const char* kindOf(const SectorSource& source) {
  if (typeid(source) == typeid(RawFileSource)) return "raw";
  if (typeid(source) == typeid(CompressedTrackSource)) return "compressed";
  if (typeid(source) == typeid(EcmImageSource)) return "ecm";
  if (typeid(source) == typeid(ChdSource)) return "chd";
  if (typeid(source) == typeid(IsoFileSource)) return "iso";
  return "?";
}

// A raw file of count pattern sectors from first on, and, with format, its compressed copy in
// place of it.
void writeTrack(const TempDir& dir, const std::string& name, uint32_t count, uint32_t first, const char* format = "") {
  writeFile(dir.file(name), patternImage(count, first));
  if (*format == 0) return;
  // ASSERT leaves only this helper, not the calling test: after a failed compression the raw file
  // stays, the failure is recorded and the test goes on.
  ASSERT_EQ(compressFile(dir.file(name), format).status, TrackToolStatus::done);
  ::unlink(dir.file(name).c_str());
}

std::string textOf(const std::string& name) {
  const std::vector<uint8_t> bytes = readFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// One row of the table below. The file names are relative to the test's folder, which the loop
// puts in front before it opens or compares.
struct Expected {
  const char* name;                // opened
  const char* kind;                // imageKindOf
  // Compared in order, since the order of the sources is the order of the files on the disc.
  std::vector<std::string> files;  // each source: "kind:file name"
  const char* sheet;               // "" when none
  const char* base;
};

}  // namespace

// All the files are made first, in one folder, and then each name is opened in turn. A sheet or
// image added here can become the companion of another row with the same base name, so new files
// need a base name of their own.
TEST(OpenImage, EachKindOfNameGivesItsSourcesSheetAndBaseName) {
  cleanDialogs();
  clearSettings();
  TempDir dir;
  writeTrack(dir, "game.bin", 3, 0);
  writeFile(dir.file("game.cue"), cueFor({"game.bin"}));
  writeTrack(dir, "cc.img", 4, 0);
  // cc has both a .ccd and a .cue: opening cc.img must choose the .ccd, and the .cue counts only
  // when it is opened by its own name.
  writeFile(dir.file("cc.ccd"), "[CloneCD]\nVersion=3\n");
  writeFile(dir.file("cc.cue"), cueFor({"cc.img"}));
  writeTrack(dir, "a.bin", 5, 0);
  // The pattern runs on from file to file: a.bin holds sectors 0 to 4, b.bin 5 to 124, c.bin 125
  // to 130. The check at the end of this test depends on it.
  writeTrack(dir, "b.bin", 120, 5, ".ez");
  writeTrack(dir, "c.bin", 6, 125);
  writeFile(dir.file("multi.cue"), cueFor({"a.bin", "b.bin", "c.bin"}));
  {
    const std::vector<uint8_t> image = patternImage(9);
    // Room for the encoder's output, which is cut to the size left in the variable after the call.
    std::vector<uint8_t> stream(image.size() * 2 + 64);
    uint32_t size = static_cast<uint32_t>(stream.size());
    ASSERT_EQ(0, EcmEncode(static_cast<uint32_t>(image.size()), stream.data(), size, image.data()));
    stream.resize(size);
    writeFile(dir.file("e.bin.ecm"), stream);
  }
  // Both sheets name e.bin, which is there only as e.bin.ecm. ecm.cue is opened by its own name;
  // e.cue is the one found beside e.bin.ecm, by the base name e.
  writeFile(dir.file("ecm.cue"), cueFor({"e.bin"}));
  writeFile(dir.file("e.cue"), cueFor({"e.bin"}));
  writeTrack(dir, "TRACK.BIN", 60, 0, ".ebz");
  // The extension must be known in capitals too. The index file is renamed along with the data so
  // that the two names still belong together.
  ASSERT_EQ(::rename(dir.file("TRACK.BIN.ebz").c_str(), dir.file("TRACK.BIN.EBZ").c_str()), 0);
  ASSERT_EQ(::rename(dir.file("TRACK.BIN.ebz.index").c_str(), dir.file("TRACK.BIN.EBZ.index").c_str()), 0);
  writeFile(dir.file("TRACK.cue"), cueFor({"TRACK.BIN"}));
  writeTrack(dir, "solo", 30, 0, ".elzo");
  writeTrack(dir, "plain", 2, 0);
  writeFile(dir.file("plain.cue"), cueFor({"plain"}));
  // Two raw sectors of 2352 bytes: the name says ISO, the contents do not, and the table expects a
  // raw source for it.
  writeTrack(dir, "cd.iso", 2, 0);
  // An ISO image of 2048-byte sectors, named .iso or (with its volume descriptor) not.
  std::vector<uint8_t> iso(20 * 2048, 0x5A);
  // An ISO 9660 volume descriptor lies in sector 16: a type byte of 1, then CD001. The literal is
  // in two parts because C, D and the digits are hex digits too, and \x01 would take them into its
  // escape.
  for (size_t i = 0; i < 6; ++i) iso[16 * 2048 + i] = static_cast<uint8_t>("\x01" "CD001"[i]);
  writeFile(dir.file("data.iso"), iso);
  writeFile(dir.file("data.img"), iso);
  writeTrack(dir, "x.y.bwi", 2, 0);

  const std::string d = dir.path() + "/";
  const Expected cases[] = {
      {"game.bin", "raw image", {"raw:game.bin"}, "game.cue", "game"},
      {"cc.img", "raw image", {"raw:cc.img"}, "cc.ccd", "cc"},
      {"cc.ccd", "control file", {"raw:cc.img"}, "cc.ccd", "cc"},
      {"cc.cue", "cue sheet", {"raw:cc.img"}, "cc.cue", "cc"},
      {"multi.cue", "cue sheet", {"raw:a.bin", "compressed:b.bin.ez", "raw:c.bin"}, "multi.cue", "multi"},
      {"ecm.cue", "cue sheet", {"ecm:e.bin.ecm"}, "ecm.cue", "ecm"},
      {"e.bin.ecm", "ecm image", {"ecm:e.bin.ecm"}, "e.cue", "e"},
      {"TRACK.BIN.EBZ", "compressed track", {"compressed:TRACK.BIN.EBZ"}, "TRACK.cue", "TRACK"},
      {"solo.elzo", "compressed track", {"compressed:solo.elzo"}, "", "solo"},
      {"plain", "raw image", {"raw:plain"}, "plain.cue", "plain"},
      {"cd.iso", "iso", {"raw:cd.iso"}, "", "cd"},  // raw sectors under an ISO's name
      {"data.iso", "iso", {"iso:data.iso"}, "", "data"},
      {"data.img", "iso", {"iso:data.img"}, "", "data"},
      {"x.y.bwi", "raw image", {"raw:x.y.bwi"}, "", "x.y"},
  };
  // The dialogs are cleaned for each row, so that the log checked at the end of the row holds only
  // what opening this name showed.
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessDialogs& shown = cleanDialogs();
    EXPECT_STREQ(imageKindOf(d + c.name), c.kind);
    const OpenedImage image = openImage(d + c.name);
    std::vector<std::string> files;
    for (const auto& source : image.sources) {
      // Cuts the folder off again; this needs each source to give its full name, starting with d.
      files.push_back(std::string(kindOf(*source)) + ":" + source->fileName().substr(d.size()));
    }
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(image.sheetName, *c.sheet ? d + c.sheet : "");
    EXPECT_EQ(image.sheetText, *c.sheet ? textOf(d + c.sheet) : "");
    EXPECT_EQ(image.baseName, d + c.base);
    EXPECT_EQ(shown.log.size(), 0u);
  }

  // An ISO image's sectors are served whole, as a drive reads them: sync, header, data, EDC
  // and parity (the ECM codec's own check of a Mode 1 sector).
  const OpenedImage isoImage = openImage(d + "data.iso");
  const auto sectors = readSectors(*isoImage.sources.front(), 0, 20);
  for (uint32_t s = 0; s < 20; ++s) {
    const uint8_t* sector = sectors.data() + size_t{s} * kSectorSize;
    EXPECT_EQ(detectSectorType(sector, true), sectorMode1) << s;
    // Bytes 12 to 14 of a raw sector are its minute, second and frame in BCD, counted with the
    // lead-in: sector 19 is frame 169, so 00:02:19.
    EXPECT_EQ(CDTime::fromFrames(kLeadInFrames + s).msfText(),
              CDTime(fromBCD(sector[12]), fromBCD(sector[13]), fromBCD(sector[14])).msfText());
    // In a Mode 1 sector the 2048 data bytes follow 12 bytes of sync and 4 of header.
    EXPECT_EQ(0, std::memcmp(sector + 16, iso.data() + size_t{s} * 2048, 2048)) << s;
  }

  // The sheet's files end to end are the disc: sector 0 of each is where the last one ended.
  const OpenedImage multi = openImage(d + "multi.cue");
  // Goes 0, 5, 125 and ends at 131 as the files are passed.
  uint32_t first = 0;
  for (const auto& source : multi.sources) {
    EXPECT_EQ(patternIndex(readSectors(*source, 0, 1).data()), first) << source->fileName();
    first += source->sectorCount();
  }
  EXPECT_EQ(first, 131u);
}

// The sheet the CHD is made from stays beside it under the same base name, so an opening that
// looked for a companion would find one. chdman must be on the path, or the test fails.
TEST(OpenImage, AChdTakesItsOwnTracksNotASheetBesideIt) {
  TempDir dir;
  writeTrack(dir, "disc.bin", 20, 0);
  writeFile(dir.file("disc.cue"), cueFor({"disc.bin"}));
  const std::string command = "chdman createcd -f -i '" + dir.file("disc.cue") + "' -o '" + dir.file("disc.CHD") +
                              "' -c none >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "chdman createcd failed";
  EXPECT_STREQ(imageKindOf(dir.file("disc.CHD")), "chd");
  const OpenedImage image = openImage(dir.file("disc.CHD"));
  ASSERT_EQ(image.sources.size(), 1u);
  EXPECT_STREQ(kindOf(*image.sources[0]), "chd");
  EXPECT_EQ(image.sheetName, "");
  EXPECT_EQ(image.baseName, dir.file("disc"));
  // The one track comes from the CHD itself, as no sheet was read.
  EXPECT_EQ(image.sources[0]->storedTracks().size(), 1u);
  EXPECT_EQ(firstWrongSector(*image.sources[0], patternImage(20), {8}), -1);
}

TEST(OpenImage, WhatIsMissingIsNamed) {
  TempDir dir;
  writeTrack(dir, "a.bin", 2, 0);
  writeFile(dir.file("gone.cue"), cueFor({"a.bin", "b.bin"}));
  // For a missing .ccd the error names the image it would describe. In gone.cue the first file
  // exists and the second does not, so the error must name the second.
  const struct Case {
    std::string name;
    std::string first;  // the first line of the error
  } cases[] = {
      {dir.file("none.cue"), "Cannot open file: " + dir.file("none.cue")},
      {dir.file("none.bin"), "Cannot open file: " + dir.file("none.bin")},
      {dir.file("none.ccd"), "Cannot open file: " + dir.file("none.img")},
      {dir.file("gone.cue"), "Cannot open file: b.bin"},  // as the sheet names it
  };
  for (const Case& c : cases) {
    try {
      openImage(c.name);
      // ADD_FAILURE records and does not throw, so the handler below cannot take it for the
      // expected error.
      ADD_FAILURE() << c.name << " opened";
    } catch (const Exception& e) {
      EXPECT_EQ(e.messages.front(), c.first) << e.summary();
    }
  }
}
