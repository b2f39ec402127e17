#include "chd/ChdHuffman.h"

#include <algorithm>
#include <queue>

#include "chd/ChdFormatError.h"

namespace kestrum::chd {

Huffman::Huffman(unsigned symbolCount, unsigned maxBits)
    : maxBits_(maxBits), lengths_(symbolCount, 0), codes_(symbolCount, 0) {}

void Huffman::build(std::vector<uint64_t> counts) {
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
    std::fill(lengths_.begin(), lengths_.end(), 0);
    if (nodes.size() == 1) {
      lengths_[static_cast<size_t>(-1 - nodes[0].left)] = 1;
      break;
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
    // Walk from the root: leaves carry -1 - symbol in left.
    std::vector<std::pair<int, unsigned>> stack{{queue.top().second, 0}};
    while (!stack.empty()) {
      const auto [index, depth] = stack.back();
      stack.pop_back();
      const Node& n = nodes[static_cast<size_t>(index)];
      if (n.left < 0) {
        lengths_[static_cast<size_t>(-1 - n.left)] = static_cast<uint8_t>(depth);
        deepest = std::max(deepest, depth);
      } else {
        stack.push_back({n.left, depth + 1});
        stack.push_back({n.right, depth + 1});
      }
    }
    if (deepest <= maxBits_) break;
    for (auto& c : counts) c = c == 0 ? 0 : (c + 1) / 2;
  }
  assignCodes(false);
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
  for (uint8_t length : lengths_) {
    if (length > maxBits_) throw FormatError("hunk map code longer than allowed");
  }
  assignCodes(true);
  buildTable();
}

void Huffman::assignCodes(bool complete) {
  // Each length's first code follows from the count of longer codes.
  uint32_t countOfLength[33] = {};
  for (uint8_t length : lengths_) ++countOfLength[length];
  uint32_t start = 0;
  uint32_t firstCode[33] = {};
  for (unsigned length = 32; length > 0; --length) {
    const uint32_t next = (start + countOfLength[length]) >> 1;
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
    const uint32_t first = codes_[s] << (maxBits_ - length);
    const uint32_t count = 1u << (maxBits_ - length);
    if (first + count > table_.size()) throw FormatError("hunk map code out of range");
    for (uint32_t i = 0; i < count; ++i) table_[first + i] = static_cast<uint16_t>((s << 5) | length);
  }
}

}  // namespace kestrum::chd
