/*
 * Turns the coded bytes of a hunk map into one HunkEntry per hunk, refusing a map that is damaged
 * or points past the end of the file. readHunkMap fetches the bytes and picks the decoder. The
 * compressed form takes two passes over one bit stream: all the kinds first, then the fields each
 * kind calls for. The entries are rebuilt in their stored form for the CRC as they are read, and
 * offsets and references are checked only once the CRC agrees.
 */
#include "chd/ChdHunkMap.h"

#include "base/ByteOrder.h"
#include "chd/ChdCrc16.h"
#include "chd/ChdHuffman.h"

namespace kestrum::chd {

// Needs the full header, numbers big-endian. Nothing is checked here: readHunkMap tests the
// length, decodeCompressedMap the widths and the CRC.
MapHeader parseMapHeader(const uint8_t* bytes) {
  MapHeader h;
  h.length = be32(bytes);
  h.firstOffset = be48(bytes + 4);
  h.crc = be16(bytes + 10);
  h.lengthBits = bytes[12];
  h.selfBits = bytes[13];
  h.parentBits = bytes[14];
  return h;
}

void writeMapHeader(const MapHeader& h, uint8_t* out) {
  putBe32(out, h.length);
  putBe48(out + 4, h.firstOffset);
  putBe16(out + 10, h.crc);
  out[12] = h.lengthBits;
  out[13] = h.selfBits;
  out[14] = h.parentBits;
  out[15] = 0;
}

std::vector<HunkEntry> decodeUncompressedMap(const Header& header, const uint8_t* data, uint64_t fileSize) {
  std::vector<HunkEntry> map(header.hunkCount);
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    // Entries count in hunks, not bytes: with 19584-byte hunks an entry of 3 means offset 58752.
    // The product is made in 64 bits because it can pass 4 GiB.
    const uint64_t offset = uint64_t{be32(data + 4 * size_t{i})} * header.hunkBytes;
    if (offset == 0) continue;  // nothing stored: zeros
    if (offset + header.hunkBytes > fileSize) throw FormatError("CHD hunk " + std::to_string(i) + " lies past the end of the file");
    map[i] = HunkEntry{HunkKind::uncompressed, header.hunkBytes, offset, 0};
  }
  return map;
}

std::vector<HunkEntry> decodeCompressedMap(const Header& header, const uint8_t* mapHeader, const uint8_t* data,
                                           size_t size, uint64_t fileSize) {
  const MapHeader mh = parseMapHeader(mapHeader);
  const uint64_t firstOffset = mh.firstOffset;
  const uint16_t expectedCrc = mh.crc;
  const unsigned lengthBits = mh.lengthBits, selfBits = mh.selfBits, parentBits = mh.parentBits;
  if (lengthBits > 32 || selfBits > 32 || parentBits > 32) throw FormatError("CHD hunk map header is damaged");

  // One reader runs through the code lengths, the kinds and the fields, so they must be read in
  // just this order.
  BitReader bits(data, size);
  Huffman decoder(kMapSymbols, kMapCodeBits);
  decoder.readLengths(bits);

  // First the kind of every hunk, with runs of the previous kind coded short.
  std::vector<uint8_t> kinds(header.hunkCount);
  uint32_t repeat = 0;
  // Run symbols leave this as it is, so one run can follow another of the same kind.
  uint8_t last = 0;
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    if (repeat > 0) {
      kinds[i] = last;
      --repeat;
      continue;
    }
    if (bits.overflowed()) throw FormatError("CHD hunk map ends early");
    const uint32_t symbol = decoder.decode(bits);
    if (symbol == kMapRleSmall) {
      kinds[i] = last;
      // This hunk takes the first place of the run, so a count of 0 stands for three hunks.
      repeat = 2 + decoder.decode(bits);
    } else if (symbol == kMapRleLarge) {
      kinds[i] = last;
      // A run of 100 has 100 - 19 = 81 coded as 5 and 1: 18 + 80 + 1 = 99 hunks after this one.
      // The high digit has a statement of its own because it comes first in the stream.
      repeat = 2 + 16 + (decoder.decode(bits) << 4);
      repeat += decoder.decode(bits);
    } else {
      kinds[i] = last = static_cast<uint8_t>(symbol);
    }
  }

  // Then each hunk's fields; the CRC covers the entries in their 12-byte stored form.
  std::vector<HunkEntry> map(header.hunkCount);
  std::vector<uint8_t> stored(size_t{header.hunkCount} * kStoredEntrySize);
  uint64_t nextOffset = firstOffset;
  uint64_t lastSelf = 0, lastParent = 0;
  // Parent offsets count units: a 19584-byte hunk of 2448-byte units spans 8.
  const uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    HunkEntry& e = map[i];
    uint8_t kind = kinds[i];
    switch (kind) {
      case 0: case 1: case 2: case 3:
        e.kind = static_cast<HunkKind>(kind);
        // Offsets are not in the stream: hunks of 5000 and 3000 bytes from 1000 on lie at 1000 and
        // 6000, and the next at 9000.
        e.offset = nextOffset;
        e.length = bits.read(lengthBits);
        nextOffset += e.length;
        e.crc = static_cast<uint16_t>(bits.read(16));
        break;
      case kMapNone:
        e.kind = HunkKind::uncompressed;
        e.offset = nextOffset;
        e.length = header.hunkBytes;
        nextOffset += e.length;
        e.crc = static_cast<uint16_t>(bits.read(16));
        break;
      case kMapSelf:
        e.kind = HunkKind::self;
        e.offset = lastSelf = bits.read(selfBits);
        break;
      case kMapParent:
        e.kind = HunkKind::parent;
        e.offset = lastParent = bits.read(parentBits);
        break;
      case kMapSelf1:
        ++lastSelf;
        [[fallthrough]];
      case kMapSelf0:
        // The stored form knows only base symbols, so the short form is replaced before the entry
        // goes into the CRC.
        kind = kMapSelf;
        e.kind = HunkKind::self;
        e.offset = lastSelf;
        break;
      case kMapParentSelf:
        kind = kMapParent;
        e.kind = HunkKind::parent;
        e.offset = lastParent = uint64_t{i} * unitsPerHunk;
        break;
      case kMapParent1:
        lastParent += unitsPerHunk;
        [[fallthrough]];
      case kMapParent0:
        kind = kMapParent;
        e.kind = HunkKind::parent;
        e.offset = lastParent;
        break;
      default:
        throw FormatError("CHD hunk map is damaged (hunk " + std::to_string(i) + " of unknown kind " +
                          std::to_string(kind) + ")");
    }
    putStoredEntry(stored.data() + size_t{i} * kStoredEntrySize, kind, e.length, e.offset, e.crc);
  }
  if (bits.overflowed()) throw FormatError("CHD hunk map ends early");
  if (crc16(stored.data(), stored.size()) != expectedCrc) throw FormatError("CHD hunk map is damaged (CRC mismatch)");

  for (uint32_t i = 0; i < header.hunkCount; ++i) {
    const HunkEntry& e = map[i];
    const bool storedHere = e.kind <= HunkKind::uncompressed;
    // The first test keeps the subtraction from wrapping below zero.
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
    // The test above has shown that offset is below i, so it is a valid index here.
    if (e.kind == HunkKind::self && map[e.offset].kind == HunkKind::self) {
      throw FormatError("CHD hunk " + std::to_string(i) + " refers to hunk " + std::to_string(e.offset) +
                        ", which refers to another hunk in turn (a chain of references)");
    }
  }
  return map;
}

}  // namespace kestrum::chd
