#include "chd/ChdHunkMap.h"

#include "base/ByteOrder.h"
#include "chd/ChdBits.h"
#include "chd/ChdHuffman.h"

namespace kestrum::chd {

namespace {

// The symbols of the map's compression-type stream.
enum : uint32_t {
  kType0 = 0, kType3 = 3, kNone = 4, kSelf = 5, kParent = 6,
  kRleSmall = 7, kRleLarge = 8, kSelf0 = 9, kSelf1 = 10, kParentSelf = 11, kParent0 = 12, kParent1 = 13,
};

}  // namespace

std::vector<HunkEntry> decodeUncompressedMap(const Header& header, const uint8_t* data, uint64_t fileSize) {
  std::vector<HunkEntry> map(header.hunkCount);
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    const uint64_t offset = uint64_t{be32(data + 4 * size_t{i})} * header.hunkBytes;
    if (offset == 0) continue;  // nothing stored: zeros
    if (offset + header.hunkBytes > fileSize) throw FormatError("CHD hunk " + std::to_string(i) + " lies past the end of the file");
    map[i] = HunkEntry{HunkKind::uncompressed, header.hunkBytes, offset, 0};
  }
  return map;
}

std::vector<HunkEntry> decodeCompressedMap(const Header& header, const uint8_t* mapHeader, const uint8_t* data,
                                           size_t size, uint64_t fileSize) {
  const uint64_t firstOffset = be48(mapHeader + 4);
  const uint16_t expectedCrc = be16(mapHeader + 10);
  const unsigned lengthBits = mapHeader[12], selfBits = mapHeader[13], parentBits = mapHeader[14];
  if (lengthBits > 32 || selfBits > 32 || parentBits > 32) throw FormatError("CHD hunk map header is damaged");

  BitReader bits(data, size);
  HuffmanDecoder decoder(16, 8);
  decoder.importTreeRle(bits);

  // First the kind of every hunk, with runs of the previous kind coded short.
  std::vector<uint8_t> kinds(header.hunkCount);
  uint32_t repeat = 0;
  uint8_t last = 0;
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    if (repeat > 0) {
      kinds[i] = last;
      --repeat;
      continue;
    }
    if (bits.overflowed()) throw FormatError("CHD hunk map ends early");
    const uint32_t symbol = decoder.decodeOne(bits);
    if (symbol == kRleSmall) {
      kinds[i] = last;
      repeat = 2 + decoder.decodeOne(bits);
    } else if (symbol == kRleLarge) {
      kinds[i] = last;
      repeat = 2 + 16 + (decoder.decodeOne(bits) << 4);
      repeat += decoder.decodeOne(bits);
    } else {
      kinds[i] = last = static_cast<uint8_t>(symbol);
    }
  }

  // Then each hunk's fields; the CRC covers the entries in their 12-byte stored form.
  std::vector<HunkEntry> map(header.hunkCount);
  std::vector<uint8_t> stored(size_t{header.hunkCount} * 12);
  uint64_t nextOffset = firstOffset;
  uint64_t lastSelf = 0, lastParent = 0;
  const uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    HunkEntry& e = map[i];
    uint8_t kind = kinds[i];
    switch (kind) {
      case 0: case 1: case 2: case 3:
        e.kind = static_cast<HunkKind>(kind);
        e.offset = nextOffset;
        e.length = bits.read(lengthBits);
        nextOffset += e.length;
        e.crc = static_cast<uint16_t>(bits.read(16));
        break;
      case kNone:
        e.kind = HunkKind::uncompressed;
        e.offset = nextOffset;
        e.length = header.hunkBytes;
        nextOffset += e.length;
        e.crc = static_cast<uint16_t>(bits.read(16));
        break;
      case kSelf:
        e.kind = HunkKind::self;
        e.offset = lastSelf = bits.read(selfBits);
        break;
      case kParent:
        e.kind = HunkKind::parent;
        e.offset = lastParent = bits.read(parentBits);
        break;
      case kSelf1:
        ++lastSelf;
        [[fallthrough]];
      case kSelf0:
        kind = kSelf;
        e.kind = HunkKind::self;
        e.offset = lastSelf;
        break;
      case kParentSelf:
        kind = kParent;
        e.kind = HunkKind::parent;
        e.offset = lastParent = uint64_t{i} * unitsPerHunk;
        break;
      case kParent1:
        lastParent += unitsPerHunk;
        [[fallthrough]];
      case kParent0:
        kind = kParent;
        e.kind = HunkKind::parent;
        e.offset = lastParent;
        break;
      default:
        throw FormatError("CHD hunk map is damaged (hunk " + std::to_string(i) + " of unknown kind " +
                          std::to_string(kind) + ")");
    }
    uint8_t* s = stored.data() + size_t{i} * 12;
    s[0] = kind;
    putBe24(s + 1, e.length);
    putBe48(s + 4, e.offset);
    putBe16(s + 10, e.crc);
  }
  if (bits.overflowed()) throw FormatError("CHD hunk map ends early");
  if (crc16(stored.data(), stored.size()) != expectedCrc) throw FormatError("CHD hunk map is damaged (CRC mismatch)");

  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    const HunkEntry& e = map[i];
    const bool storedHere = e.kind <= HunkKind::uncompressed;
    if (storedHere && (e.offset > fileSize || e.length > fileSize - e.offset)) {
      throw FormatError("CHD hunk " + std::to_string(i) + " lies past the end of the file");
    }
    if (storedHere && e.kind != HunkKind::uncompressed && header.compressors[static_cast<size_t>(e.kind)] == 0) {
      throw FormatError("CHD hunk " + std::to_string(i) + " names a codec the file does not list");
    }
    // chdman refers a repeated hunk to the first hunk that holds its data, so a reference
    // leads to stored data in one step; anything else (a loop, a chain) is refused here so
    // that a read never walks references.
    if (e.kind == HunkKind::self && (e.offset >= i)) {
      throw FormatError("CHD hunk " + std::to_string(i) + " refers to a hunk that does not come before it");
    }
    if (e.kind == HunkKind::self && map[e.offset].kind == HunkKind::self) {
      throw FormatError("CHD hunk " + std::to_string(i) + " refers to hunk " + std::to_string(e.offset) +
                        ", which refers to another hunk in turn (a chain of references)");
    }
  }
  return map;
}

}  // namespace kestrum::chd
