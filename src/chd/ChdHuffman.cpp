/*
 * Builds, stores and reloads a Huffman code through its code lengths alone. A writer calls build,
 * then writeLengths, then encode; a reader calls readLengths, which also fills the lookup table,
 * then decode. Both sides derive codes_ from lengths_ in assignCodes, so equal lengths give equal
 * codes and no code is ever stored. Both must be constructed with the same symbol count and
 * maxBits, since these fix how many lengths are read and how wide each field is.
 */
#include "chd/ChdHuffman.h"

#include <algorithm>

#include "chd/ChdFormatError.h"

namespace kestrum::chd {

Huffman::Huffman(unsigned symbolCount, unsigned maxBits)
    : maxBits_(maxBits), lengths_(symbolCount, 0), codes_(symbolCount, 0) {}

// As chdman builds it, so that the map is chdman's bit for bit: the counts scaled to a total
// weight found by a binary search (the counts themselves when their code fits maxBits), each
// scaled count at least 1; the symbols sorted heaviest first (the lower symbol first among
// equals); the two lightest joined again and again, the join put before the first lighter one.
void Huffman::build(const std::vector<uint64_t>& counts) {
  uint64_t total = 0;
  for (uint64_t c : counts) total += c;
  // The first weight tried is total itself, which leaves the counts unscaled. Smaller weights
  // flatten the counts and so the tree; at 0 all weigh 1, which fits as long as at most 2^maxBits
  // symbols are used.
  uint64_t lower = 0, upper = total * 2;
  for (;;) {
    const uint64_t weight = (upper + lower) / 2;
    if (buildLengths(counts, total, weight) <= maxBits_) {
      lower = weight;
      // The loop ends only after a weight that fits, so lengths_ holds that attempt's result and
      // not a rejected one.
      if (weight == total || upper - lower <= 1) break;
    } else {
      upper = weight;
    }
  }
  assignCodes(false);
}

// Leaves take the nodes below symbols, joins those from symbols on; a length is the number of
// parent steps to the root. Unscaled counts 5, 1, 1 join the two 1s into 2, then 2 with 5, giving
// lengths 1, 2, 2.
unsigned Huffman::buildLengths(const std::vector<uint64_t>& counts, uint64_t total, uint64_t weight) {
  struct Node {
    uint64_t weight = 0;
    int parent = -1;
  };
  const size_t symbols = lengths_.size();
  std::vector<Node> nodes(2 * symbols);
  std::vector<int> list;
  for (size_t s = 0; s < symbols; ++s) {
    if (counts[s] == 0) continue;
    // Count 1 of 1000 at weight 500 scales to 0; the minimum of 1 keeps a used symbol's weight
    // above zero.
    nodes[s].weight = std::max<uint64_t>(1, counts[s] * weight / total);
    list.push_back(static_cast<int>(s));
  }
  std::sort(list.begin(), list.end(), [&nodes](int a, int b) {
    return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight : a < b;
  });
  int next = static_cast<int>(symbols);
  while (list.size() > 1) {
    const int lightest = list.back();
    list.pop_back();
    const int second = list.back();
    list.pop_back();
    Node& joined = nodes[static_cast<size_t>(next)];
    joined.weight = nodes[lightest].weight + nodes[second].weight;
    nodes[lightest].parent = nodes[second].parent = next;
    // The strict comparison puts the join behind entries of equal weight, so it is taken before
    // them. Another tie order could change the lengths.
    const auto at = std::find_if(list.begin(), list.end(), [&](int i) { return joined.weight > nodes[i].weight; });
    list.insert(at, next++);
  }
  unsigned deepest = 0;
  for (size_t s = 0; s < symbols; ++s) {
    unsigned depth = 0;
    if (counts[s] != 0) {
      for (int n = static_cast<int>(s); nodes[static_cast<size_t>(n)].parent >= 0; n = nodes[static_cast<size_t>(n)].parent) ++depth;
      // A lone used symbol has no parent, but length 0 would mark it unused.
      depth = std::max(depth, 1u);
    }
    // Only the stored byte is capped; the true depth is returned, so build still rejects the
    // attempt.
    lengths_[s] = static_cast<uint8_t>(std::min(depth, 255u));
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// A written 1 escapes: 1 then 1 is a length of 1, 1 then L then a count is L repeated count + 3
// times.
void Huffman::writeLengths(BitWriter& bits) const {
  const unsigned field = fieldBits();
  const size_t longestRepeat = (size_t{1} << field) - 1;
  for (size_t s = 0; s < lengths_.size();) {
    const uint8_t value = lengths_[s];
    size_t run = 1;
    while (s + run < lengths_.size() && lengths_[s + run] == value) ++run;
    s += run;
    while (run > 0) {
      if (value == 1) {
        bits.write(1, field);
        bits.write(1, field);
        --run;
      } else if (run <= 2) {
        bits.write(value, field);
        --run;
      } else {
        // With 4-bit fields one repeat covers up to 18 symbols: 20 zeros become 1, 0, 15 and then
        // two plain zeros.
        const size_t repeats = std::min(run - 3, longestRepeat);
        bits.write(1, field);
        bits.write(value, field);
        bits.write(static_cast<uint32_t>(repeats), field);
        run -= repeats + 3;
      }
    }
  }
}

void Huffman::readLengths(BitReader& bits) {
  const unsigned field = fieldBits();
  size_t symbol = 0;
  while (symbol < lengths_.size()) {
    uint32_t length = bits.read(field);
    if (length != 1) {
      lengths_[symbol++] = static_cast<uint8_t>(length);
      continue;
    }
    length = bits.read(field);
    if (length == 1) {
      lengths_[symbol++] = 1;
      continue;
    }
    const uint32_t repeat = bits.read(field) + 3;
    if (repeat > lengths_.size() - symbol) throw FormatError("hunk map code lengths overrun the symbols");
    for (uint32_t i = 0; i < repeat; ++i) lengths_[symbol++] = static_cast<uint8_t>(length);
  }
  if (bits.overflowed()) throw FormatError("hunk map ends inside its code table");
  // A field can hold more than maxBits (4 bits reach 15 when maxBits is 8), and buildTable's shift
  // by maxBits - length would wrap.
  for (uint8_t length : lengths_) {
    if (length > maxBits_) throw FormatError("hunk map code longer than allowed");
  }
  assignCodes(true);
  buildTable();
}

// Lengths 1, 2, 2 give the two longer codes 00 and 01 in symbol order; halving their end, 2,
// starts length 1 at code 1.
void Huffman::assignCodes(bool complete) {
  // Each length's first code follows from the count of longer codes.
  uint32_t countOfLength[33] = {};
  for (uint8_t length : lengths_) ++countOfLength[length];
  uint32_t start = 0;
  uint32_t firstCode[33] = {};
  for (unsigned length = 32; length > 0; --length) {
    const uint32_t next = (start + countOfLength[length]) >> 1;
    // An odd sum means a code without its sibling. Length 1 is exempt so that a code of one single
    // symbol is accepted.
    if (complete && length != 1 && next * 2 != start + countOfLength[length]) {
      throw FormatError("hunk map code table is not complete");
    }
    firstCode[length] = start;
    start = next;
  }
  for (size_t s = 0; s < lengths_.size(); ++s) {
    codes_[s] = lengths_[s] > 0 ? firstCode[lengths_[s]]++ : 0;
  }
}

void Huffman::buildTable() {
  table_.assign(size_t{1} << maxBits_, 0);
  for (size_t s = 0; s < lengths_.size(); ++s) {
    const unsigned length = lengths_[s];
    if (length == 0) continue;
    // Each code fills all entries that begin with it: with maxBits 3, code 01 fills entries 2 and
    // 3.
    const uint32_t first = codes_[s] << (maxBits_ - length);
    const uint32_t count = 1u << (maxBits_ - length);
    // Catches too many short codes, which the completeness check lets through at length 1: a third
    // code of length 1 would start past the table's end.
    if (first + count > table_.size()) throw FormatError("hunk map code out of range");
    for (uint32_t i = 0; i < count; ++i) table_[first + i] = static_cast<uint16_t>((s << 5) | length);
  }
}

}  // namespace kestrum::chd
