/*
 * Encodes a list of HunkEntry into the map that decodeCompressedMap reads. A first pass picks each
 * hunk's symbol, lays out the entries for the CRC and finds the largest values; the symbols are
 * then shortened by runs and counted to build the Huffman code. Code lengths, symbols and fields
 * go into one bit stream in that order, and the header is filled in last because it needs the
 * stream's size. Short forms and runs must follow the decoder's rules exactly, or the map reads
 * back wrong.
 */
#include "chd/ChdMapEncoder.h"

#include <algorithm>

#include "chd/ChdBitWriter.h"
#include "chd/ChdCrc16.h"
#include "chd/ChdHuffman.h"

namespace kestrum::chd {

namespace {

// The width of value without leading zeros: 5 needs 3 bits and 0 needs none, so a field that is
// never written has width 0.
unsigned bitsFor(uint64_t value) {
  unsigned bits = 0;
  while (value >> bits) ++bits;
  return bits;
}

}  // namespace

std::vector<uint8_t> encodeHunkMap(const std::vector<HunkEntry>& map, uint32_t hunkBytes, uint32_t unitBytes,
                                   uint64_t firstOffset) {
  const uint64_t unitsPerHunk = hunkBytes / unitBytes;
  std::vector<uint8_t> raw(map.size() * kStoredEntrySize);
  std::vector<uint8_t> kinds(map.size());
  uint64_t lastSelf = 0, lastParent = 0, maxLength = 0, maxSelf = 0, maxParent = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const HunkEntry& e = map[i];
    uint8_t base = 0, kind = 0;
    switch (e.kind) {
      case HunkKind::uncompressed:
        base = kind = kMapNone;
        break;
      case HunkKind::self:
        base = kMapSelf;
        // References to hunks 10, 11 and 11 become kMapSelf, kMapSelf1 and kMapSelf0. The decoder
        // tracks lastSelf the same way, so it has to move on every reference, short or long.
        kind = e.offset == lastSelf ? kMapSelf0 : e.offset == lastSelf + 1 ? kMapSelf1 : kMapSelf;
        // Only the long form writes the number, so only it widens the field.
        if (kind == kMapSelf) maxSelf = std::max(maxSelf, e.offset);
        lastSelf = e.offset;
        break;
      case HunkKind::parent:
        base = kMapParent;
        kind = e.offset == i * unitsPerHunk            ? kMapParentSelf
               : e.offset == lastParent                ? kMapParent0
               : e.offset == lastParent + unitsPerHunk ? kMapParent1
                                                       : kMapParent;
        if (kind == kMapParent) maxParent = std::max(maxParent, e.offset);
        lastParent = e.offset;
        break;
      default:  // codec0..codec3
        base = kind = static_cast<uint8_t>(e.kind);
        maxLength = std::max<uint64_t>(maxLength, e.length);
        break;
    }
    kinds[i] = kind;
    const bool stored = base <= kMapNone;
    // The CRC covers the offsets of stored hunks although they are not written, so it agrees on
    // reading only if map places them back to back from firstOffset.
    putStoredEntry(raw.data() + i * kStoredEntrySize, base, stored ? e.length : 0, e.offset, stored ? e.crc : 0);
  }

  // The kinds with runs: each kind that differs from the one before, then the repeats of it
  // (the reader's last kind starts as codec0), 1 or 2 of them as themselves, 3 to 18 as
  // RLE_SMALL and a count, 19 to 274 as RLE_LARGE and two, a longer run as several of these.
  std::vector<uint8_t> symbols;
  uint8_t last = 0;
  size_t repeats = 0;
  const auto flush = [&] {
    while (repeats > 0) {
      if (repeats < 3) {
        symbols.push_back(last);
        --repeats;
      } else if (repeats <= 18) {
        symbols.push_back(kMapRleSmall);
        symbols.push_back(static_cast<uint8_t>(repeats - 3));
        repeats = 0;
      } else {
        // 300 repeats go out as a full 274 (counts 15 and 15), then 26 as counts 0 and 7.
        const size_t run = std::min<size_t>(repeats, 274);
        symbols.push_back(kMapRleLarge);
        symbols.push_back(static_cast<uint8_t>((run - 19) >> 4));
        symbols.push_back(static_cast<uint8_t>((run - 19) & 15));
        repeats -= run;
      }
    }
  };
  for (uint8_t kind : kinds) {
    if (kind == last) {
      ++repeats;
      continue;
    }
    // Has to come before last changes, since flush writes the old kind.
    flush();
    symbols.push_back(kind);
    last = kind;
  }
  flush();
  std::vector<uint64_t> counts(kMapSymbols, 0);
  // Run counts are tallied with the kinds: both share one alphabet and one code.
  for (uint8_t s : symbols) ++counts[s];
  Huffman code(kMapSymbols, kMapCodeBits);
  code.build(counts);

  BitWriter bits;
  code.writeLengths(bits);
  for (uint8_t s : symbols) code.encode(bits, s);
  const unsigned lengthBits = bitsFor(maxLength), selfBits = bitsFor(maxSelf), parentBits = bitsFor(maxParent);
  for (size_t i = 0; i < map.size(); ++i) {
    const HunkEntry& e = map[i];
    if (kinds[i] <= 3) {
      bits.write(e.length, lengthBits);
      bits.write(e.crc, 16);
    } else if (kinds[i] == kMapNone) {
      bits.write(e.crc, 16);
    } else if (kinds[i] == kMapSelf) {
      bits.write(static_cast<uint32_t>(e.offset), selfBits);
    } else if (kinds[i] == kMapParent) {
      bits.write(static_cast<uint32_t>(e.offset), parentBits);
    }
  }

  const std::vector<uint8_t>& coded = bits.bytes();
  const uint16_t mapCrc = crc16(raw.data(), raw.size());
  std::vector<uint8_t> out(kMapHeaderSize + coded.size(), 0);
  std::copy(coded.begin(), coded.end(), out.begin() + kMapHeaderSize);
  MapHeader header;
  header.length = static_cast<uint32_t>(coded.size());
  header.firstOffset = firstOffset;
  header.crc = mapCrc;
  header.lengthBits = static_cast<uint8_t>(lengthBits);
  header.selfBits = static_cast<uint8_t>(selfBits);
  header.parentBits = static_cast<uint8_t>(parentBits);
  writeMapHeader(header, out.data());
  return out;
}

}  // namespace kestrum::chd
