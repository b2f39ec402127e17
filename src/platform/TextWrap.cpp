#include "platform/TextWrap.h"

#include <vector>

namespace kestrum {

namespace {

bool breaksAfter(char c) { return c == ' ' || c == '/' || c == '\\'; }

// Pieces of a line, each ending where a break may follow.
std::vector<std::string> piecesOf(const std::string& line) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : line) {
    piece += c;
    if (breaksAfter(c)) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// Trailing spaces are not shown at a break.
std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void wrapLine(const std::string& line, int room, const TextWidth& width, std::string& out) {
  std::string current;
  const auto flush = [&] {
    out += trimmed(current) + '\n';
    current.clear();
  };
  for (const std::string& piece : piecesOf(line)) {
    if (width(trimmed(current + piece)) <= room) {
      current += piece;
      continue;
    }
    if (!current.empty()) flush();
    // A piece wider than the room on its own is cut where it no longer fits.
    for (char c : piece) {
      if (!current.empty() && width(trimmed(current + c)) > room) flush();
      current += c;
    }
  }
  out += trimmed(current) + '\n';
}

}  // namespace

std::string wrapText(const std::string& text, int room, const TextWidth& width) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (width(line) <= room) {
      out += line + '\n';
    } else {
      wrapLine(line, room, width, out);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  out.pop_back();  // the line break added after the last line
  return out;
}

}  // namespace kestrum
