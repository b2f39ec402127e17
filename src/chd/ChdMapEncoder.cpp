#include "chd/ChdMapEncoder.h"

#include <algorithm>
#include <queue>

#include "base/ByteOrder.h"
#include "chd/ChdBits.h"

namespace kestrum::chd {

namespace {

enum : uint8_t {
  kNone = 4, kSelf = 5, kParent = 6, kRleSmall = 7, kRleLarge = 8,
  kSelf0 = 9, kSelf1 = 10, kParentSelf = 11, kParent0 = 12, kParent1 = 13,
};
constexpr unsigned kSymbols = 16, kMaxCodeBits = 8;

class BitWriter {
 public:
  void write(uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (bit_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> bit_);
      bit_ = (bit_ + 1) & 7;
    }
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned bit_ = 0;
};

unsigned bitsFor(uint64_t value) {
  unsigned bits = 0;
  while (value >> bits) ++bits;
  return bits;
}

// Huffman code lengths of at most kMaxCodeBits for the counts; unused symbols get 0. Counts
// are halved until the deepest code fits (16 symbols: a few rounds at most).
std::vector<uint8_t> codeLengths(std::vector<uint64_t> counts) {
  std::vector<uint8_t> lengths(counts.size(), 0);
  for (;;) {
    struct Node {
      uint64_t weight;
      int left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < counts.size(); ++s) {
      if (counts[s] == 0) continue;
      nodes.push_back(Node{counts[s], -1 - static_cast<int>(s), 0});
      queue.push({counts[s], static_cast<int>(nodes.size()) - 1});
    }
    if (nodes.size() == 1) {
      lengths[static_cast<size_t>(-1 - nodes[0].left)] = 1;
      return lengths;
    }
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      nodes.push_back(Node{a.first + b.first, a.second, b.second});
      queue.push({a.first + b.first, static_cast<int>(nodes.size()) - 1});
    }
    unsigned deepest = 0;
    std::fill(lengths.begin(), lengths.end(), 0);
    // Walk from the root: leaves carry -1 - symbol in left.
    std::vector<std::pair<int, unsigned>> stack{{queue.top().second, 0}};
    while (!stack.empty()) {
      const auto [index, depth] = stack.back();
      stack.pop_back();
      const Node& n = nodes[static_cast<size_t>(index)];
      if (n.left < 0) {
        lengths[static_cast<size_t>(-1 - n.left)] = static_cast<uint8_t>(depth);
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({n.left, depth + 1});
        stack.push_back({n.right, depth + 1});
      }
    }
    if (deepest <= kMaxCodeBits) return lengths;
    for (auto& c : counts) c = c == 0 ? 0 : (c + 1) / 2;
  }
}

// The canonical codes the reader assigns to these lengths: longest codes first.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t countOfLength[33] = {};
  for (uint8_t length : lengths) ++countOfLength[length];
  uint32_t start = 0, firstCode[33] = {};
  for (unsigned length = 32; length > 0; --length) {
    firstCode[length] = start;
    start = (start + countOfLength[length]) >> 1;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] > 0) codes[s] = firstCode[lengths[s]]++;
  }
  return codes;
}

// The lengths in the stream: 4 bits each; 1 escapes, "1 1" being a length of 1 and "1 L n"
// L repeated n + 3 times.
void writeLengths(BitWriter& bits, const std::vector<uint8_t>& lengths) {
  for (size_t s = 0; s < lengths.size();) {
    const uint8_t value = lengths[s];
    size_t run = 1;
    while (s + run < lengths.size() && lengths[s + run] == value) ++run;
    s += run;
    while (run > 0) {
      if (value == 1) {
        bits.write(1, 4);
        bits.write(1, 4);
        --run;
      } else if (run <= 2) {
        bits.write(value, 4);
        --run;
      } else {
        const size_t repeats = std::min<size_t>(run - 3, 15);
        bits.write(1, 4);
        bits.write(value, 4);
        bits.write(static_cast<uint32_t>(repeats), 4);
        run -= repeats + 3;
      }
    }
  }
}

}  // namespace

std::vector<uint8_t> encodeHunkMap(const std::vector<HunkEntry>& map, uint32_t hunkBytes, uint32_t unitBytes,
                                   uint64_t firstOffset) {
  const uint64_t unitsPerHunk = hunkBytes / unitBytes;
  std::vector<uint8_t> raw(map.size() * 12);
  std::vector<uint8_t> kinds(map.size());
  uint64_t lastSelf = 0, lastParent = 0, maxLength = 0, maxSelf = 0, maxParent = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    const HunkEntry& e = map[i];
    uint8_t base = 0, kind = 0;
    switch (e.kind) {
      case HunkKind::uncompressed:
        base = kind = kNone;
        break;
      case HunkKind::self:
        base = kSelf;
        kind = e.offset == lastSelf ? kSelf0 : e.offset == lastSelf + 1 ? kSelf1 : kSelf;
        if (kind == kSelf) maxSelf = std::max(maxSelf, e.offset);
        lastSelf = e.offset;
        break;
      case HunkKind::parent:
        base = kParent;
        kind = e.offset == i * unitsPerHunk            ? kParentSelf
               : e.offset == lastParent                ? kParent0
               : e.offset == lastParent + unitsPerHunk ? kParent1
                                                       : kParent;
        if (kind == kParent) maxParent = std::max(maxParent, e.offset);
        lastParent = e.offset;
        break;
      default:  // codec0..codec3
        base = kind = static_cast<uint8_t>(e.kind);
        maxLength = std::max<uint64_t>(maxLength, e.length);
        break;
    }
    kinds[i] = kind;
    const bool stored = base <= kNone;
    uint8_t* s = raw.data() + i * 12;
    s[0] = base;
    const uint32_t length = stored ? e.length : 0;
    putBe24(s + 1, length);
    putBe48(s + 4, e.offset);
    putBe16(s + 10, stored ? e.crc : 0);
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
        symbols.push_back(kRleSmall);
        symbols.push_back(static_cast<uint8_t>(repeats - 3));
        repeats = 0;
      } else {
        const size_t run = std::min<size_t>(repeats, 274);
        symbols.push_back(kRleLarge);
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
    flush();
    symbols.push_back(kind);
    last = kind;
  }
  flush();
  std::vector<uint64_t> counts(kSymbols, 0);
  for (uint8_t s : symbols) ++counts[s];
  const std::vector<uint8_t> lengths = codeLengths(counts);
  const std::vector<uint32_t> codes = canonicalCodes(lengths);

  BitWriter bits;
  writeLengths(bits, lengths);
  for (uint8_t s : symbols) bits.write(codes[s], lengths[s]);
  const unsigned lengthBits = bitsFor(maxLength), selfBits = bitsFor(maxSelf), parentBits = bitsFor(maxParent);
  for (size_t i = 0; i < map.size(); ++i) {
    const HunkEntry& e = map[i];
    if (kinds[i] <= 3) {
      bits.write(e.length, lengthBits);
      bits.write(e.crc, 16);
    } else if (kinds[i] == kNone) {
      bits.write(e.crc, 16);
    } else if (kinds[i] == kSelf) {
      bits.write(static_cast<uint32_t>(e.offset), selfBits);
    } else if (kinds[i] == kParent) {
      bits.write(static_cast<uint32_t>(e.offset), parentBits);
    }
  }

  const std::vector<uint8_t>& coded = bits.bytes();
  const uint16_t mapCrc = crc16(raw.data(), raw.size());
  std::vector<uint8_t> out(16 + coded.size(), 0);
  std::copy(coded.begin(), coded.end(), out.begin() + 16);
  putBe32(out.data(), static_cast<uint32_t>(coded.size()));
  putBe48(out.data() + 4, firstOffset);
  putBe16(out.data() + 10, mapCrc);
  out[12] = static_cast<uint8_t>(lengthBits);
  out[13] = static_cast<uint8_t>(selfBits);
  out[14] = static_cast<uint8_t>(parentBits);
  return out;
}

}  // namespace kestrum::chd
