#pragma once
// A JSON document written front to back (the --json output of info, verify and hash): objects
// and arrays opened and closed in order, commas and string escapes taken care of. Strings are
// the tool's UTF-8 file names and messages; control characters are escaped as \uXXXX.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrum::cli {

class JsonWriter {
 public:
  JsonWriter& beginObject(const char* key = nullptr) { return open(key, '{'); }
  JsonWriter& beginArray(const char* key = nullptr) { return open(key, '['); }
  JsonWriter& end() {
    text_ += open_.back() == '{' ? '}' : ']';
    open_.pop_back();
    first_.pop_back();
    return *this;
  }
  JsonWriter& value(const char* key, const std::string& text) {
    prefix(key);
    quote(text);
    return *this;
  }
  JsonWriter& value(const char* key, const char* text) { return value(key, std::string(text)); }
  JsonWriter& value(const char* key, uint64_t number) {
    prefix(key);
    text_ += std::to_string(number);
    return *this;
  }
  JsonWriter& value(const char* key, uint32_t number) { return value(key, uint64_t{number}); }
  JsonWriter& value(const char* key, int number) {
    prefix(key);
    text_ += std::to_string(number);
    return *this;
  }
  JsonWriter& flag(const char* key, bool on) {
    prefix(key);
    text_ += on ? "true" : "false";
    return *this;
  }
  JsonWriter& null(const char* key) {
    prefix(key);
    text_ += "null";
    return *this;
  }
  // The document, once every object and array is closed.
  const std::string& text() const { return text_; }

 private:
  JsonWriter& open(const char* key, char bracket) {
    prefix(key);
    text_ += bracket;
    open_.push_back(bracket);
    first_.push_back(true);
    return *this;
  }
  void prefix(const char* key) {
    if (!first_.empty()) {
      if (!first_.back()) text_ += ',';
      first_.back() = false;
    }
    if (key) {
      quote(key);
      text_ += ':';
    }
  }
  void quote(const std::string& s) {
    text_ += '"';
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += c;
      } else if (u < 0x20) {
        static const char digits[] = "0123456789abcdef";
        text_ += "\\u00";
        text_ += digits[u >> 4];
        text_ += digits[u & 15];
      } else {
        text_ += c;
      }
    }
    text_ += '"';
  }

  std::string text_;
  std::vector<char> open_;
  std::vector<bool> first_;
};

}  // namespace kestrum::cli
