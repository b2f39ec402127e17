/*
 * Picks a reader type, fixed at compile time, from a table row known only at run time, through one
 * function pointer per row.
 */
#include "image/FormatFileInterface.h"

#include <array>
#include <utility>

namespace kestrum {

namespace {

using Maker = std::unique_ptr<CompressedFileInterface> (*)();

template <size_t... Row>
constexpr std::array<Maker, sizeof...(Row)> makersFor(std::index_sequence<Row...>) {
  return {+[]() -> std::unique_ptr<CompressedFileInterface> {
    return std::make_unique<FormatFileInterface<kCompressedFormats[Row].format>>();
  }...};
}

// One maker per row of the table, in its order.
constexpr auto kMakers = makersFor(std::make_index_sequence<std::size(kCompressedFormats)>());

}  // namespace

std::unique_ptr<CompressedFileInterface> makeCompressedReader(const CompressedFormat& format) {
  // Pointer subtraction gives the row number, so format must be an element of kCompressedFormats
  // itself, not a copy.
  return kMakers[static_cast<size_t>(&format - kCompressedFormats)]();
}

}  // namespace kestrum
