#include "formats/PbpLayout.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"

namespace kestrum::pbp {

namespace {

constexpr uint32_t kHeaderBytes = 0x28;
constexpr uint32_t kPsarOffsetAt = 0x24;
constexpr char kOneDisc[] = "PSISOIMG0000";
constexpr char kSeveralDiscs[] = "PSTITLEIMG000000";
constexpr uint32_t kDiscListAt = 0x200;
constexpr uint32_t kIdAt = 0x400;
constexpr uint32_t kTocAt = 0x800;
constexpr uint32_t kTocEntryBytes = 10;
constexpr uint32_t kTocEntries = 3 + 99;  // A0, A1, A2 and at most 99 tracks
constexpr uint32_t kIndexAt = 0x4000;
constexpr uint32_t kIndexEntryBytes = 32;
constexpr uint32_t kDataAt = 0x100000;
constexpr uint32_t kIndexRoom = (kDataAt - kIndexAt) / kIndexEntryBytes;

std::string discName(const std::string& name, std::size_t index) {
  return "disc " + std::to_string(index + 1) + " of " + name;
}

// count bytes at offset, all of them, else the error of a file cut short (what: the part).
void readWhole(const RegularFile& file, const std::string& name, uint64_t offset, uint8_t* out, size_t count,
               const std::string& what) {
  std::string error;
  const int64_t got = file.readAt(offset, out, count, &error);
  if (got < 0) throwError(site::pbpUnreadable, "Cannot read file: " + name, error);
  if (static_cast<uint64_t>(got) < count) {
    throwError(site::pbpCutShort, "Damaged PBP file: " + name,
               what + " (bytes " + std::to_string(offset) + " to " + std::to_string(offset + count) +
                   ") reaches past the file's end at " + std::to_string(file.size()) + " bytes");
  }
}

bool isBcd(uint8_t v) { return (v >> 4) <= 9 && (v & 15) <= 9; }
uint32_t fromBcd(uint8_t v) { return (v >> 4) * 10u + (v & 15); }

// An absolute disc time in BCD as frames; false where it is not a CD time.
bool bcdFrames(const uint8_t* msf, uint32_t& frames) {
  if (!isBcd(msf[0]) || !isBcd(msf[1]) || !isBcd(msf[2])) return false;
  const uint32_t s = fromBcd(msf[1]), f = fromBcd(msf[2]);
  if (s >= 60 || f >= 75) return false;
  frames = (fromBcd(msf[0]) * 60 + s) * 75 + f;
  return true;
}

std::string hexByte(uint8_t v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[v >> 4], digits[v & 15]};
}

// An entry A0, A1 or A2 as a plain table of contents holds it.
bool plainPointEntry(const uint8_t* e) {
  uint32_t frames = 0;
  return e[2] >= 0xA0 && e[2] <= 0xA2 && (e[0] & 0x0F) == 1 && bcdFrames(e + 7, frames);
}

bool plainFirstIndexEntry(const uint8_t* e) {
  const uint32_t size = le16(e + 4);
  return le32(e) == 0 && size >= 1 && size <= kBlockBytes;
}

struct TocFault {
  const std::string& where;
  [[noreturn]] void operator()(const std::string& why) const {
    throwError(site::pbpTocDamaged, "Damaged table of contents in " + where, why);
  }
};

void readToc(const uint8_t* toc, const std::string& where, Disc& disc) {
  const TocFault fault{where};
  uint32_t first = 0, last = 0, leadOut = 0;
  bool haveFirst = false, haveLast = false, haveLeadOut = false;
  std::vector<TocTrack> tracks;
  uint32_t entries = 0;
  for (; entries < kTocEntries; ++entries) {
    const uint8_t* e = toc + entries * kTocEntryBytes;
    if (std::all_of(e, e + kTocEntryBytes, [](uint8_t b) { return b == 0; })) break;
    const std::string entry = "entry " + std::to_string(entries + 1) + " (point " + hexByte(e[2]) + ")";
    uint32_t frames = 0;
    if (e[2] == 0xA0 || e[2] == 0xA1) {
      if (!isBcd(e[7]) || fromBcd(e[7]) < 1) fault(entry + " names no track number (" + hexByte(e[7]) + ")");
      (e[2] == 0xA0 ? first : last) = fromBcd(e[7]);
      (e[2] == 0xA0 ? haveFirst : haveLast) = true;
    } else if (e[2] == 0xA2) {
      if (!bcdFrames(e + 7, frames)) fault(entry + ": its lead-out is not a CD time");
      leadOut = frames;
      haveLeadOut = true;
    } else {
      if (!isBcd(e[2]) || fromBcd(e[2]) < 1) fault(entry + " is not a track");
      if (!bcdFrames(e + 7, frames)) fault(entry + ": its start is not a CD time");
      if (frames < 150) fault(entry + ": it starts before 00:02:00");
      tracks.push_back(TocTrack{static_cast<int32_t>(fromBcd(e[2])), frames - 150, (e[0] & 0x40) == 0});
    }
  }
  if (entries == kTocEntries && toc[entries * kTocEntryBytes + 2] != 0) {
    fault("it lists more than 99 tracks");
  }
  if (!haveFirst || !haveLast || !haveLeadOut) fault("it lacks its A0, A1 or A2 entry");
  if (first != 1) fault("its first track is " + std::to_string(first) + ", not 1");
  if (last < first || last > 99) fault("its last track is " + std::to_string(last));
  if (tracks.size() != last - first + 1) {
    fault("it lists " + std::to_string(tracks.size()) + " tracks, but its tracks run from 1 to " + std::to_string(last));
  }
  std::sort(tracks.begin(), tracks.end(), [](const TocTrack& a, const TocTrack& b) { return a.number < b.number; });
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].number != static_cast<int32_t>(i + 1)) fault("track " + std::to_string(i + 1) + " is missing or listed twice");
    if (i > 0 && tracks[i].start <= tracks[i - 1].start) {
      fault("track " + std::to_string(i + 1) + " does not start after track " + std::to_string(i));
    }
  }
  if (leadOut < 150 || leadOut - 150 <= tracks.back().start) fault("its lead-out is not after its last track's start");
  disc.sectors = leadOut - 150;
  disc.tracks = std::move(tracks);
}

}  // namespace

bool isPbpName(const std::string& name) { return nameEndsWith(name, ".pbp"); }

std::vector<uint64_t> discStarts(const RegularFile& file, const std::string& name) {
  uint8_t header[kHeaderBytes];
  readWhole(file, name, 0, header, sizeof header, "its header");
  if (std::memcmp(header, "\0PBP", 4) != 0) {
    throwError(site::pbpNotPlayStation, "Not a PBP file: " + name, "it does not begin with \"\\0PBP\"");
  }
  const uint64_t psar = le32(header + kPsarOffsetAt);
  uint8_t magic[16];
  readWhole(file, name, psar, magic, sizeof magic, "its DATA.PSAR");
  if (std::memcmp(magic, kOneDisc, 12) == 0) return {psar};
  if (std::memcmp(magic, kSeveralDiscs, 16) != 0) {
    throwError(site::pbpNotPlayStation, "Not a PBP of PlayStation discs: " + name,
               "its DATA.PSAR begins with neither PSISOIMG0000 nor PSTITLEIMG000000 (a PSP game?)");
  }
  uint8_t list[(kMaxDiscs + 1) * 4];
  readWhole(file, name, psar + kDiscListAt, list, sizeof list, "its list of discs");
  std::vector<uint64_t> starts;
  for (uint32_t i = 0; i < kMaxDiscs && le32(list + 4 * i) != 0; ++i) starts.push_back(psar + le32(list + 4 * i));
  if (starts.empty()) throwError(site::pbpDiscList, "No disc in PBP file: " + name, "its list of discs is empty");
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] + kDataAt > file.size()) {
      throwError(site::pbpDiscList, "Damaged PBP file: " + name,
                 "its list names " + std::to_string(starts.size()) + " discs, but disc " + std::to_string(i + 1) +
                     " would begin at byte " + std::to_string(starts[i]) + ", past what the file's " +
                     std::to_string(file.size()) + " bytes hold");
    }
    readWhole(file, name, starts[i], magic, 12, "the header of disc " + std::to_string(i + 1));
    if (std::memcmp(magic, kOneDisc, 12) != 0) {
      throwError(site::pbpDiscList, "Damaged PBP file: " + name,
                 "disc " + std::to_string(i + 1) + " of its list does not begin with PSISOIMG0000 at byte " +
                     std::to_string(starts[i]));
    }
  }
  return starts;
}

Disc readDisc(const RegularFile& file, const std::string& name, uint64_t start, std::size_t index) {
  const std::string where = discName(name, index);
  std::vector<uint8_t> head(kIndexAt + kIndexEntryBytes);
  readWhole(file, name, start, head.data(), head.size(), "the header of " + discName("it", index));
  Disc disc;
  disc.start = start;
  const char* id = reinterpret_cast<const char*>(head.data() + kIdAt);
  disc.id.assign(id, strnlen(id, 16));
  if (!disc.id.empty() && disc.id[0] == '_') disc.id.erase(0, 1);
  if (!std::all_of(disc.id.begin(), disc.id.end(), [](char c) { return c > ' ' && c < 127; })) disc.id.clear();

  const uint8_t* toc = head.data() + kTocAt;
  const bool plainToc = plainPointEntry(toc) || plainPointEntry(toc + 10) || plainPointEntry(toc + 20);
  const bool zeroToc = std::all_of(toc, toc + 30, [](uint8_t b) { return b == 0; });
  if (!plainToc && !zeroToc && !plainFirstIndexEntry(head.data() + kIndexAt)) {
    throwError(site::pbpEncrypted, "Encrypted PBP file: " + name,
               "this PBP is encrypted; only PBP files made from a disc can be read");
  }
  if (!plainToc) {
    throwError(site::pbpTocDamaged, "Damaged table of contents in " + where,
               zeroToc ? "it holds no entry" : "it begins with no A0, A1 or A2 entry");
  }
  readToc(toc, where, disc);

  const uint32_t blocks = (disc.sectors + kBlockSectors - 1) / kBlockSectors;
  // BCD times end at 99:59:74: the index of such a disc still ends before its data.
  static_assert((449850 + kBlockSectors - 1) / kBlockSectors <= kIndexRoom);
  std::vector<uint8_t> entries(size_t{blocks} * kIndexEntryBytes);
  readWhole(file, name, start + kIndexAt, entries.data(), entries.size(),
            "the block index of " + discName("it", index) + " (" + std::to_string(blocks) + " blocks)");
  const uint64_t data = start + kDataAt;
  disc.blocks.reserve(blocks);
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* e = entries.data() + size_t{b} * kIndexEntryBytes;
    const Block block{data + le32(e), le16(e + 4)};
    const std::string which = "block " + std::to_string(b) + " (sectors " + std::to_string(b * kBlockSectors) + " on)";
    if (block.size == 0 || block.size > kBlockBytes) {
      throwError(site::pbpIndexDamaged, "Damaged block index in " + where,
                 which + " is " + std::to_string(block.size) + " bytes long; a block holds 1 to " +
                     std::to_string(kBlockBytes));
    }
    if (block.offset + block.size > file.size()) {
      throwError(site::pbpIndexDamaged, "Damaged block index in " + where,
                 which + " lies at bytes " + std::to_string(block.offset) + " to " +
                     std::to_string(block.offset + block.size) + ", past the file's end at " +
                     std::to_string(file.size()) + " bytes");
    }
    disc.blocks.push_back(block);
  }
  return disc;
}

}  // namespace kestrum::pbp
