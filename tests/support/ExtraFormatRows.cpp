/*
 * Adds two zstd-based formats to the table of compressed formats while the program starts. Packing
 * a block runs ECM encoding and then zstd; unpacking runs the same two stages backwards, either in
 * one shot or through the codec class that the streaming decoder calls. Both paths share one zstd
 * step, so they differ only in how they report a failure and pass on the ECM stream. The two rows
 * share the codec and block size, and only the first is marked writable.
 */
#include "support/ExtraFormatRows.h"

#include <zstd.h>

#include <vector>

#include "codec/BlockCodecSupport.h"
#include "codec/BlockStreamState.h"
#include "codec/FormatCodec.h"

namespace kestrum::test {
namespace {

constexpr ErrorSite kCompressSite{"ZstdTestFormat", 10};
constexpr ErrorSite kDecompressSite{"ZstdTestFormat", 20};
constexpr ErrorSite kEcmDecodeSite{"ZstdTestFormat", 30};
constexpr ErrorSite kIndexSite{"ZstdTestFormat", 40};

// packedSize is the room in packed on entry and the bytes used on return. If the result does not
// fit, ZSTD_compress returns an error code, which is thrown here.
void zstdCompressBlock(const uint8_t* raw, uint8_t* packed, uint32_t rawSize, uint32_t& packedSize) {
  std::vector<uint8_t> ecm(blockcodec::ecmCapacity(kZstdBlockSectors));
  uint32_t ecmSize = static_cast<uint32_t>(ecm.size());
  blockcodec::ecmEncode(raw, rawSize, ecm.data(), ecmSize, kCompressSite);
  const size_t size = ZSTD_compress(packed, packedSize, ecm.data(), ecmSize, 3);
  if (ZSTD_isError(size)) throwError(kCompressSite, "ZstdCompress error");
  packedSize = static_cast<uint32_t>(size);
}

// The whole ECM stream of a block, as the streaming step and the length step both need it.
bool zstdRestore(const uint8_t* packed, uint32_t packedSize, uint8_t* ecm, uint32_t capacity, uint32_t& ecmSize) {
  // A stream that would expand beyond capacity is an error to ZSTD_decompress, not an overrun. On
  // failure ecmSize is left untouched and the caller chooses how to report it.
  const size_t size = ZSTD_decompress(ecm, capacity, packed, packedSize);
  if (ZSTD_isError(size)) return false;
  ecmSize = static_cast<uint32_t>(size);
  return true;
}

// The one-shot oracle the streaming decoder is held to.
void zstdDecompressBlock(uint8_t* raw, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize) {
  std::vector<uint8_t> ecm(blockcodec::ecmCapacity(kZstdBlockSectors));
  uint32_t ecmSize = 0;
  if (!zstdRestore(packed, packedSize, ecm.data(), static_cast<uint32_t>(ecm.size()), ecmSize)) {
    throwError(kDecompressSite, "ZstdDecompress error");
  }
  blockcodec::ecmDecode(ecm.data(), ecmSize, raw, rawSize, kEcmDecodeSite);
}

class ZstdCodec final : public FormatCodec {
 public:
  constexpr ZstdCodec() : FormatCodec(zstdCompressBlock) {}
  void decode(BlockStreamState& s, uint8_t*, const uint8_t* packed, uint32_t packedSize, uint32_t& rawSize,
              BlockStreamDecoder::Progress& progress, BlockStreamDecoder::Helper*) const override {
    uint32_t ecmSize = 0;
    // zstd restores the block's whole ECM stream into s.ecm first; only then is it handed on in
    // pieces, so no progress comes from the zstd stage itself.
    if (!zstdRestore(packed, packedSize, s.ecm.data(), static_cast<uint32_t>(s.ecm.size()), ecmSize)) s.codecFailed();
    s.ecmInPieces(ecmSize, progress);
    s.finish(ecmSize, rawSize, progress);
  }

 private:
  bool restoreEcm(blockcodec::Workspace&, const uint8_t* packed, uint32_t packedSize, uint8_t* ecm, uint32_t capacity,
                  uint32_t& ecmSize) const override {
    return zstdRestore(packed, packedSize, ecm, capacity, ecmSize);
  }
};

// The rows below store this object's address, so it has to outlive the table's use of them, which
// a namespace-scope object does.
const ZstdCodec kZstdCodec;

// The row as the table would have it; the key is one no program format has.
constexpr CompressedFormat row(const char* extension, int column, bool writable, int rank) {
  // Columns 5 and 6 give the keys 105 and 106, so the two rows stay distinct although they share a
  // codec.
  return {static_cast<BlockFormat>(100 + column),
          &kZstdCodec,
          extension,
          kZstdBlockSectors,
          {"ZstdDecompress error", kDecompressSite, kEcmDecodeSite},
          "ZstdCompress error",
          kIndexSite,
          "ecm zstd/track:",
          column,
          writable,
          rank,
          zstdDecompressBlock,
          FormatChoice::fast,
          ", and zstd has none"};  // ZSTD_compress writes no content checksum
}

// Initialisers within one source file run in order of definition, so ".ezstd" is added before
// ".ezs".
const CompressedFormat& zstd = addCompressedFormat(row(".ezstd", 5, true, 5));
const CompressedFormat& zstdReadOnly = addCompressedFormat(row(".ezs", 6, false, 6));

}  // namespace

// The reference is bound during start-up, so call this from test bodies, not from another file's
// static initialiser.
const CompressedFormat& zstdRow() { return zstd; }
const CompressedFormat& zstdReadOnlyRow() { return zstdReadOnly; }

}  // namespace kestrum::test
