/*
 * Maps each CD codec to its header tag and name, and a name back to its codec, all from one table.
 */
#include "chd/ChdCodecTags.h"

namespace kestrum::chd {

namespace {

struct WrittenCodec {
  CdCodec codec;
  uint32_t tag;
  const char* name;
};
// The rows stand in the order of the CdCodec enumerators, because rowOf indexes by value: cdfl is
// 2 and must be the third row.
constexpr WrittenCodec kWritten[] = {
    {CdCodec::cdlz, kCodecTagCdlz, "cdlz"},
    {CdCodec::cdzl, kCodecTagCdzl, "cdzl"},
    {CdCodec::cdfl, kCodecTagCdfl, "cdfl"},
    {CdCodec::cdzs, kCodecTagCdzs, "cdzs"},
};

const WrittenCodec& rowOf(CdCodec codec) { return kWritten[static_cast<size_t>(codec)]; }

}  // namespace

uint32_t codecTag(CdCodec codec) { return rowOf(codec).tag; }

const char* codecName(CdCodec codec) { return rowOf(codec).name; }

bool codecNamed(const std::string& name, CdCodec& codec) {
  for (const WrittenCodec& row : kWritten) {
    if (name == row.name) {
      codec = row.codec;
      return true;
    }
  }
  return false;
}

}  // namespace kestrum::chd
