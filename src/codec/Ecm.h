#pragma once
// ECM: raw CD bytes with every field of a recognised sector that can be computed again
// (sync, mode, reserved bytes, EDC, P and Q parity) left out. One memory block becomes one
// self-contained stream: signature, records, end marker, EDC of the whole block.
//
// Known limits of the format:
// - A Form 2 item ends with the EDC of its own bytes, so the block EDC after it does not depend
//   on them: damage inside a stored Form 2 payload decodes without error (the item's EDC is
//   recomputed from the damaged bytes). Damage anywhere else is caught by the checksum.
// - The end marker is known by its count alone; the type bits of its first byte are not read.
//
// Both calls return 0 on success and nonzero on failure, never throw, never write past the
// capacity passed in outSize, and keep no state between calls (safe on several threads).
#include <cstdint>

namespace kestrum {

// The type of an ECM record.
enum SectorType : uint8_t {
  sectorLiteral = 0,  // bytes stored verbatim
  sectorMode1 = 1,    // 2352-byte Mode 1 sector
  sectorMode2Form1 = 2,  // 2336-byte Mode 2 Form 1 item (raw sector without its first 16 bytes)
  sectorMode2Form2 = 3,  // 2336-byte Mode 2 Form 2 item
};

// Encodes inSize bytes of in into out. outSize: capacity on entry, stream length on return.
// Fails only when the stream does not fit.
int EcmEncode(uint32_t inSize, uint8_t* out, uint32_t& outSize, const uint8_t* in);

// Decodes a stream of inSize bytes into out. outSize: capacity on entry, bytes decoded on
// return (also on failure). Succeeds only on a complete stream whose checksum matches.
// Bytes after the checksum are ignored.
int EcmDecode(uint32_t inSize, uint8_t* out, uint32_t& outSize, const uint8_t* in);

// EcmDecode for a stream that arrives front to back: each call decodes every record the bytes
// received so far allow, so that the sectors at the front of a block can be used before its
// end is there. The checksum is known only at the end: a caller that hands out sectors early
// learns of damage only when decode returns a failure. Holds its work sector: no allocation.
class EcmStreamDecoder {
 public:
  static constexpr int kRunning = -1;

  // Starts a stream whose bytes go to out (capacity bytes at most).
  void start(uint8_t* out, uint32_t capacity);
  // in holds the stream from its first byte; available of its bytes are there; final: no more
  // will come. Returns kRunning while more bytes are needed, then what EcmDecode returns.
  int decode(const uint8_t* in, uint32_t available, bool final);
  // Bytes decoded so far: out[0, produced()) is final.
  uint32_t produced() const { return outPos_; }
  int status() const { return status_; }

 private:
  enum class Phase { signature, header, literal, items };
  int fail(int code) {
    status_ = code;
    return code;
  }

  uint8_t* out_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t inPos_ = 0;
  uint32_t outPos_ = 0;
  uint32_t edc_ = 0;
  uint32_t remaining_ = 0;  // items (bytes for literals) left in the current record
  uint8_t type_ = 0;
  Phase phase_ = Phase::signature;
  int status_ = kRunning;
  uint8_t sector_[2352];
};

}  // namespace kestrum
