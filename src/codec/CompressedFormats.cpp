/*
 * Keeps the format rows in one table for the whole process and answers lookups and lists from it.
 * Matching a name walks the rows in table order, while the joined names and the copy order sort
 * them by rank first. Nothing is cached, so a row added later shows up in the next call.
 */
#include "codec/CompressedFormats.h"

#include <algorithm>
#include <cstring>

#include "base/NameEndsWith.h"

namespace kestrum {

namespace {
std::deque<CompressedFormat>& rows() {
  // Filled on first use. A deque, because adding at its end leaves references to the rows already
  // there valid, which a vector would not.
  static std::deque<CompressedFormat> table(std::begin(kCompressedFormats), std::end(kCompressedFormats));
  return table;
}
}  // namespace

const std::deque<CompressedFormat>& compressedFormats() { return rows(); }

const CompressedFormat& addCompressedFormat(const CompressedFormat& row) { return rows().emplace_back(row); }

const CompressedFormat* findCompressedFormat(const std::string& extension) {
  for (const auto& row : compressedFormats()) {
    // Equal length and a matching end together mean the whole text matches: "x.ez" ends with ".ez"
    // but is longer, so it is refused.
    if (extension.size() == std::strlen(row.extension()) && nameEndsWith(extension, row.extension())) return &row;
  }
  return nullptr;
}

const CompressedFormat* compressedFormatOf(const std::string& name) {
  for (const auto& row : compressedFormats()) {
    if (nameEndsWith(name, row.extension())) return &row;
  }
  return nullptr;
}

std::vector<const CompressedFormat*> compressedCopyOrder() {
  std::vector<const CompressedFormat*> order;
  for (const auto& row : compressedFormats()) order.push_back(&row);
  // Stable, so rows that share a rank stay in table order.
  std::stable_sort(order.begin(), order.end(), [](const CompressedFormat* a, const CompressedFormat* b) {
    return a->copyLookupRank < b->copyLookupRank;
  });
  return order;
}

std::string compressedFormatNames(const char* separator, const char* lastSeparator, bool withDot,
                                  bool (*keep)(const CompressedFormat&)) {
  std::vector<const CompressedFormat*> order = compressedCopyOrder();
  order.erase(std::remove_if(order.begin(), order.end(), [keep](const CompressedFormat* row) { return !keep(*row); }),
              order.end());
  std::string names;
  for (size_t i = 0; i < order.size(); ++i) {
    // Three names take separator before the second and lastSeparator before the third; two names
    // take lastSeparator alone.
    if (i > 0) names += i + 1 == order.size() ? lastSeparator : separator;
    names += withDot ? order[i]->extension() : order[i]->name();
  }
  return names;
}

std::string compressedFormatNames(const char* separator, const char* lastSeparator, bool withDot, bool writableOnly) {
  // The plus turns each lambda into a plain function pointer, which gives both arms one type and
  // selects the overload taking keep.
  return compressedFormatNames(separator, lastSeparator, withDot,
                               writableOnly ? +[](const CompressedFormat& row) { return row.writable; }
                                            : +[](const CompressedFormat&) { return true; });
}

const CompressedFormat& defaultCompressedFormat() {
  for (const auto& row : compressedFormats()) {
    if (row.choice == FormatChoice::smallest) return row;
  }
  return compressedFormats().front();
}

}  // namespace kestrum
