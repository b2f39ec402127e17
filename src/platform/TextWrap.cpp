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

// The UTF-8 characters of a piece: each lead byte with the continuation bytes after it.
std::vector<std::string> charactersOf(const std::string& piece) {
  std::vector<std::string> characters;
  for (char c : piece) {
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (continuation && !characters.empty()) {
      characters.back() += c;
    } else {
      characters.emplace_back(1, c);
    }
  }
  return characters;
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
    // A piece wider than the room on its own is cut where it no longer fits, between whole
    // UTF-8 characters (a Japanese file name is never cut inside one).
    for (const std::string& character : charactersOf(piece)) {
      if (!current.empty() && width(trimmed(current + character)) > room) flush();
      current += character;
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
