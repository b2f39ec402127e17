/*
 * Writes a disc as a compressed CHD, and reads one back to compare it with its source. Hunks are
 * filled in disc order on the calling thread, compressed by a pipeline of workers, and taken back
 * in the same order, so the raw SHA-1, the hunk map and the file all grow in sequence. Each
 * finished hunk becomes a reference to an equal hunk already written, a reference into the parent,
 * or new data. The header is written blank first and filled in last, because the map's position
 * and the SHA-1s are known only once the last hunk is out.
 */
#include "tool/ChdWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "base/ByteOrder.h"
#include "base/Exception.h"
#include "base/NameEndsWith.h"
#include "drive/Disc.h"
#include "chd/ChdCrc16.h"
#include "chd/ChdFile.h"
#include "codec/Mode1Sector.h"
#include "image/OutputFile.h"
#include "platform/PathFacts.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/RegularFile.h"
#include "tool/BlockCompressionPipeline.h"
#include "chd/ChdMapEncoder.h"
#include "tool/ChdTrackLayout.h"
#include "tool/ChdmanHunkTail.h"
#include "tool/ParallelDiscReader.h"
#include "tool/Sha1.h"

namespace kestrum {

namespace {

constexpr uint32_t kFrame = chd::kFrameBytes, kSub = chd::kSubchannelBytes;
constexpr uint32_t kDefaultHunkFrames = 8;  // chdman's hunk for CDs
// Ahead of a hunk in the pipeline's raw slot: what it holds; ahead of its stored form: the
// codec chosen, its CRC-16 and SHA-1.
constexpr uint32_t kPrefix = 32;
// The first two are bits that may be set together in a raw slot's first byte. The third stands in
// the packed slot's first byte in place of a codec index, which runs from 0 to 3 and so cannot
// collide with it.
constexpr uint8_t kHoldsAudio = 1, kHoldsData = 2, kStoredAsItIs = 0xFF;
const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};


// A quick 64-bit name of a frame, for finding the parent's frames a hunk may equal (every
// match is compared byte for byte before it is used).
uint64_t frameHash(const uint8_t* p) {
  // Reads whole 8-byte words, so the frame size must stay a multiple of 8 (2352 + 96 = 2448 bytes,
  // 306 words). The words are in the machine's own byte order, which is fine for hashes that live
  // only in memory.
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint32_t i = 0; i < kFrame; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ (w * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h;
}
// Combines the hashes of consecutive frames so that their order counts: two frames give h0 * P +
// h1, modulo 2^64. The parent's runs and the hunks looked up must both go through this function
// with the same count, or no key would match.
uint64_t windowKey(const uint64_t* hashes, uint32_t count) {
  uint64_t key = 0;
  for (uint32_t i = 0; i < count; ++i) key = key * 0x100000001B3ull + hashes[i];
  return key;
}

// The parent's frames by the hash of every run of a hunk's frames, wherever it starts.
class ParentFrames {
 public:
  explicit ParentFrames(const std::string& name) : file_(name) {
    if (file_.header().unitBytes != kFrame) {
      throwError(site::chdWriteParent, "Cannot use the parent CHD file " + name, "it is not a CD image");
    }
    // A CD CHD holds at most kMaxChdFrames frames (checked at open).
    frames_ = static_cast<size_t>(file_.framesPerHunk()) * file_.hunkMap().size();
    hashes_.resize(frames_);
    // Reads the whole parent once, up front; later lookups fetch frames again only to confirm a
    // match.
    for (size_t n = 0; n < frames_; ++n) hashes_[n] = frameHash(file_.frame(n));
    const uint32_t run = file_.framesPerHunk();
    // A window starts at every frame, not just at hunk borders, so shifted data is found too: 16
    // frames with hunks of 8 give the starts 0 to 8. emplace keeps the first start for a key, so
    // repeated content resolves to its earliest place.
    for (size_t p = 0; p + run <= frames_; ++p) windows_.emplace(windowKey(&hashes_[p], run), p);
  }

  uint32_t hunkBytes() const { return file_.header().hunkBytes; }
  const chd::Sha1& sha1() const { return file_.header().sha1; }

  // The parent's hunk `index` into out; false when it has no such hunk.
  bool hunk(uint32_t index, uint8_t* out) {
    const uint32_t run = file_.framesPerHunk();
    if (uint64_t{index + 1} * run > frames_) return false;
    for (uint32_t f = 0; f < run; ++f) std::memcpy(out + size_t{f} * kFrame, file_.frame(uint64_t{index} * run + f), kFrame);
    return true;
  }

  // The parent's first frame of a run equal to the hunk (hunkIndex's own place preferred, as
  // the map codes it shortest), or -1.
  int64_t find(const uint8_t* hunk, const uint64_t* hunkHashes, uint32_t hunkIndex) {
    const uint32_t run = file_.framesPerHunk();
    const uint64_t key = windowKey(hunkHashes, run);
    const uint64_t own = uint64_t{hunkIndex} * run;
    // Hunk 5 of 8 frames tries the parent's frame 40 first. A key that matches while the bytes
    // differ is no match; at worst the hunk is then stored, which costs space and not correctness.
    if (own + run <= frames_ && windowKey(&hashes_[static_cast<size_t>(own)], run) == key && equal(hunk, own)) {
      return static_cast<int64_t>(own);
    }
    const auto it = windows_.find(key);
    if (it != windows_.end() && equal(hunk, it->second)) return static_cast<int64_t>(it->second);
    return -1;
  }

 private:
  // The caller makes sure that a full run fits from `first` on: find() checks it for the hunk's
  // own place, and windows_ holds no other starts.
  bool equal(const uint8_t* hunk, uint64_t first) {
    for (uint32_t f = 0; f < file_.framesPerHunk(); ++f) {
      if (std::memcmp(file_.frame(first + f), hunk + size_t{f} * kFrame, kFrame) != 0) return false;
    }
    return true;
  }

  ChdFile file_;
  size_t frames_ = 0;
  std::vector<uint64_t> hashes_;
  // From the key of a run of frames to the frame it starts at.
  std::unordered_map<uint64_t, uint64_t> windows_;
};

// The subchannel the CHD stores: the disc's own (a CHD source), a CloneCD image's .sub file,
// or none.
class SubchannelInput {
 public:
  // A .sub file is taken only when it covers all the sectors: 1000 sectors need 96000 bytes. A
  // shorter one counts as absent, and the CHD is then laid out without subchannel.
  SubchannelInput(Disc& disc, uint32_t sectors) : disc_(disc) {
    if (disc.hasSubchannel()) {
      fromDisc_ = true;
    } else if (nameEndsWith(disc.sheetName(), ".ccd") && sub_.open(disc.baseName() + ".sub") &&
               sub_.size() >= uint64_t{sectors} * kSub) {
      fromFile_ = true;
    }
  }
  bool present() const { return fromDisc_ || fromFile_; }
  // Call only when present() is true. Sectors count from 00:02:00, as the .sub file does, while
  // the disc wants absolute times, so the lead-in is added for it.
  void read(uint32_t sector, uint8_t* out) {
    if (fromDisc_) {
      disc_.readSubchannel(CDTime::fromFrames(kLeadInFrames + sector), out);
    } else if (sub_.readAt(uint64_t{sector} * kSub, out, kSub) != int64_t{kSub}) {
      throwError(site::chdWriteSubchannel, "Cannot read file: " + disc_.baseName() + ".sub");
    }
  }

 private:
  Disc& disc_;
  RegularFile sub_;
  bool fromDisc_ = false, fromFile_ = false;
};

// Where each track's frames lie in the CHD: back to back, each padded to 4 frames.
struct Extent {
  // Counts the padding of the tracks before it, which firstSector does not: after a first track of
  // 10 sectors, the second starts at sector 10 but at CHD frame 12.
  uint64_t chdFrame;
  uint32_t firstSector, frames;
  bool audio;
  bool mode1Data;  // the 2048 bytes of user data of each sector, the rest of the frame zeros
};

class HunkFiller {
 public:
  HunkFiller(ParallelDiscReader& reader, const std::vector<chd::TrackLayout>& tracks, SubchannelInput& sub,
             uint32_t hunkFrames)
      : reader_(reader), sub_(sub), hunkFrames_(hunkFrames), sectors_(size_t{hunkFrames} * kSectorSize) {
    uint64_t frame = 0;
    for (const auto& t : tracks) {
      extents_.push_back(Extent{frame, t.firstSector, t.track.frames, t.track.type == chd::TrackType::audio,
                                t.track.type == chd::TrackType::mode1});
      frame += chd::storedFrames(t.track);
    }
    // The total includes the last track's padding, so the logical size does too.
    frames_ = frame;
  }
  uint64_t frames() const { return frames_; }

  // The frames of hunk h into out, zeros past the tracks; the content flags.
  uint8_t fill(uint32_t h, uint8_t* out) {
    // Besides the padding, these zeros are what remains in the subchannel area when there is none,
    // and around the 2048 bytes of an ISO sector.
    std::memset(out, 0, size_t{hunkFrames_} * kFrame);
    uint8_t content = 0;
    const uint64_t first = uint64_t{h} * hunkFrames_, end = first + hunkFrames_;
    for (const Extent& e : extents_) {
      // The part of the hunk this track covers. With the tracks of 10 sectors and CHD frame 12
      // above, hunk 1 of 8 frames spans 8 to 15: it takes sectors 8 and 9 into its frames 0 and 1,
      // leaves 2 and 3 zero, and takes the second track's first four sectors from frame 4 on.
      const uint64_t from = std::max(first, e.chdFrame), to = std::min(end, e.chdFrame + e.frames);
      if (from >= to) continue;
      const uint32_t count = static_cast<uint32_t>(to - from);
      const uint32_t sector = e.firstSector + static_cast<uint32_t>(from - e.chdFrame);
      // At most a hunk's worth of sectors, which is what sectors_ has room for.
      reader_.read(sector, count, sectors_.data());
      for (uint32_t k = 0; k < count; ++k) {
        uint8_t* frame = out + (from - first + k) * kFrame;
        const uint8_t* s = sectors_.data() + size_t{k} * kSectorSize;
        // What FLAC is tried on: CD audio, and whatever a data track holds that is not a
        // sector (no sync field), which may be sound too.
        content |= !e.audio && std::memcmp(s, kSync, sizeof(kSync)) == 0 ? kHoldsData : kHoldsAudio;
        if (e.audio) {
          // A CHD keeps CD audio samples high byte first, while the disc's sectors have the low
          // byte first: 34 12 becomes 12 34.
          for (uint32_t b = 0; b < kSectorSize; b += 2) {
            frame[b] = s[b + 1];
            frame[b + 1] = s[b];
          }
        } else if (e.mode1Data) {
          std::memcpy(frame, s + kMode1DataOffset, kMode1DataSize);
        } else {
          std::memcpy(frame, s, kSectorSize);
        }
        // Always behind the full 2352 bytes, whatever the track's type, and not byte-swapped.
        if (sub_.present()) sub_.read(sector + k, frame + kSectorSize);
      }
    }
    return content;
  }

 private:
  ParallelDiscReader& reader_;
  SubchannelInput& sub_;
  uint32_t hunkFrames_;
  std::vector<Extent> extents_;
  uint64_t frames_ = 0;
  std::vector<uint8_t> sectors_;
};

// The track list's metadata chain, laid out behind the header, and its part of the overall SHA-1.
struct MetadataBlock {
  std::vector<uint8_t> bytes;
  std::vector<chd::MetadataHash> hashes;
};

// `at` is the file position where the block will be written; writeChd puts it straight behind the
// header.
MetadataBlock trackMetadata(const std::vector<chd::TrackLayout>& layout, uint64_t at) {
  std::vector<chd::ChdTrack> tracks;
  MetadataBlock block;
  for (const auto& t : layout) {
    tracks.push_back(t.track);
    const std::string text = chd::trackText(t.track);
    // The text with its NUL, as the chain stores it.
    block.hashes.push_back(chd::metadataHash(
        chd::kMetaTagCht2, Sha1::of(reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1)));
  }
  block.bytes = chd::trackMetadata(tracks, at);
  return block;
}

// Two hunks with the same name are taken to be equal without comparing their bytes, unlike a match
// in the parent.
struct HunkName {
  std::array<uint8_t, 22> bytes;  // SHA-1 and CRC-16
  bool operator==(const HunkName& o) const { return bytes == o.bytes; }
};
struct HunkNameHash {
  size_t operator()(const HunkName& n) const {
    // The leading bytes of a SHA-1 are already evenly spread, so they serve as the hash unchanged.
    size_t h;
    std::memcpy(&h, n.bytes.data(), sizeof(h));
    return h;
  }
};


}  // namespace

// The order given is kept, as the position in the list becomes the codec's index in the header and
// the map. "cdlz,cdfl" is cut at 4 and at its end, 9, after which `at` is 10 and the loop stops.
// An empty text or a trailing comma still yields one empty name to look up. After a false return
// codecs may hold the names accepted so far, so only `why` is to be used.
bool parseChdCodecs(const std::string& text, std::vector<chd::CdCodec>& codecs, std::string& why) {
  codecs.clear();
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string name = text.substr(at, comma - at);
    chd::CdCodec codec;
    if (!chd::codecNamed(name, codec)) {
      why = "unknown CHD codec '" + name + "' (cdlz, cdzl, cdfl or cdzs)";
      return false;
    }
    if (std::find(codecs.begin(), codecs.end(), codec) != codecs.end()) {
      why = "CHD codec '" + name + "' given twice";
      return false;
    }
    if (!chd::canWrite(codec)) {
      why = "this build of kestrum cannot write '" + name + "' hunks (its zstd library has no encoder)";
      return false;
    }
    codecs.push_back(codec);
    at = comma + 1;
  }
  if (codecs.size() > 4) {
    why = "a CHD file lists at most four codecs";
    return false;
  }
  return true;
}

bool parseHunkFrames(const std::string& text, uint32_t& frames, std::string& why) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  // strtoul accepts leading blanks and signs, hence the test for a digit in front. "8" passes,
  // "8x" fails because the end is not reached, and a number too large for the type comes back as
  // its maximum and fails the upper limit. frames is left alone on failure.
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || n < 1 || n > kMaxHunkFrames) {
    why = "bad hunk size '" + text + "': 1 to " + std::to_string(kMaxHunkFrames) +
          " frames (chdman reads no larger hunk than 1 MiB)";
    return false;
  }
  frames = static_cast<uint32_t>(n);
  return true;
}

// Failures come back in the result's status and error text rather than as exceptions of the two
// kinds caught below; a canceled run has a status of its own.
ChdWriteResult writeChd(const std::string& sourceName, const std::string& outputName, const ChdWriteOptions& options) {
  ChdWriteResult result;
  // Declared outside the try block, so that unwinding does not destroy it before the handlers run.
  std::unique_ptr<ProgressMeter> meter;
  try {
    if (options.codecs.empty() || options.codecs.size() > 4) {
      throwError(site::chdWriteCodec, "Cannot write a CHD image: " + outputName, "one to four codecs are needed");
    }
    DriveSettings drive;
    drive.readAhead = false;
    std::unique_ptr<Disc> disc = Disc::open(sourceName, drive, options.image);
    // Names are compared before the output is opened, while refusing still leaves the file of that
    // name alone.
    for (const auto& source : disc->drive().sources()) {
      if (source->fileName() == outputName) {
        throwError(site::chdWriteSameFile, "Cannot write a CHD image: " + outputName, "it is the image read");
      }
    }
    if (options.parentName == outputName || sameFile(options.parentName, outputName)) {
      throwError(site::chdWriteSameFile, "Cannot write a CHD image: " + outputName, "it is its own parent");
    }
    const uint32_t sectors = disc->length().getAbsoluteFrame() - kLeadInFrames;
    SubchannelInput subchannel(*disc, sectors);
    const std::vector<chd::TrackLayout> tracks = chd::layoutTracks(*disc, subchannel.present());
    std::unique_ptr<ParentFrames> parent;
    if (!options.parentName.empty()) parent = std::make_unique<ParentFrames>(options.parentName);
    // Comes before the multiplications by the frame size below, which this limit keeps within 32
    // bits.
    if (options.hunkFrames > kMaxHunkFrames) {
      throwError(site::chdWriteHunkSize, "Cannot write a CHD image: " + outputName,
                 "hunks hold at most " + std::to_string(kMaxHunkFrames) + " frames");
    }
    // ParentFrames compares runs of the parent's hunk length, so a hunk of another size could not
    // be looked up in it. 0 means that no size was asked for.
    if (parent && options.hunkFrames != 0 && options.hunkFrames * kFrame != parent->hunkBytes()) {
      throwError(site::chdWriteHunkSize, "Cannot write a CHD image: " + outputName,
                 "the parent's hunks hold " + std::to_string(parent->hunkBytes() / kFrame) +
                     " frames; a child's hunks must be the same");
    }
    const uint32_t hunkBytes = parent                    ? parent->hunkBytes()
                               : options.hunkFrames != 0 ? options.hunkFrames * kFrame
                                                         : kDefaultHunkFrames * kFrame;
    const uint32_t hunkFrames = hunkBytes / kFrame;
    std::vector<SectorSource*> sources;
    for (const auto& source : disc->drive().sources()) sources.push_back(source.get());
    // A compressed disc is decoded on as many threads as the hunks are compressed on (one at
    // least, so that a block is decoded once, not once per hunk it holds).
    const unsigned decoders = ParallelDiscReader::worthWorkers(sources) ? std::max(1u, options.threads) : 0;
    // The function that opens further discs refers to sourceName, drive and options, so these must
    // outlive the reader.
    ParallelDiscReader reader(
        sources, [&] { return Disc::open(sourceName, drive, options.image); }, decoders);
    HunkFiller filler(reader, tracks, subchannel, hunkFrames);
    const uint64_t logicalBytes = filler.frames() * kFrame;
    // Rounded up: 20 frames in hunks of 8 make (20 + 7) / 8 = 3 hunks, the last reaching 4 frames
    // past the logical size.
    const uint32_t hunkCount = static_cast<uint32_t>((filler.frames() + hunkFrames - 1) / hunkFrames);

    OutputFile out(outputName);
    // Holds the header's place, so that the metadata and hunks behind it get their final positions
    // at once.
    const std::vector<uint8_t> blankHeader(chd::kHeaderSize, 0);
    out.write(blankHeader.data(), blankHeader.size());
    const MetadataBlock metadata = trackMetadata(tracks, chd::kHeaderSize);
    out.write(metadata.bytes.data(), metadata.bytes.size());
    const uint64_t firstOffset = out.position();

    meter = dialogs().progress("Compressing...", "Performing operation...");
    meter->setProgress(0);
    const unsigned workers = std::max(1u, options.threads);
    std::vector<std::unique_ptr<chd::HunkCompressor>> compressors;
    // One for each worker, picked by the worker's number, so that no two threads share a
    // compressor.
    for (unsigned i = 0; i < workers; ++i) compressors.push_back(std::make_unique<chd::HunkCompressor>(options.codecs, hunkBytes));
    // Runs on the pipeline's workers, so it touches only its own two slots and its own compressor.
    // Deciding whether a hunk repeats is left to the loop below, which sees the hunks in order.
    const auto compress = [&](unsigned worker, const uint8_t* raw, uint32_t, uint8_t* packed, uint32_t& packedSize) {
      const uint8_t* hunk = raw + kPrefix;
      const chd::HunkContent content{(raw[0] & kHoldsAudio) != 0, (raw[0] & kHoldsData) != 0};
      uint32_t size = 0;
      const int codec = compressors[worker]->compress(hunk, content, packed + kPrefix, size);
      // No codec was chosen: the hunk is stored as it is, which fills the packed slot exactly.
      if (codec < 0) {
        std::memcpy(packed + kPrefix, hunk, hunkBytes);
        size = hunkBytes;
      }
      // Byte 0 is the codec, 1 and 2 the CRC-16, 3 to 22 the SHA-1. Both sums are taken over the
      // hunk before compression, so they do not depend on the codec.
      packed[0] = codec < 0 ? kStoredAsItIs : static_cast<uint8_t>(codec);
      putBe16(packed + 1, chd::crc16(hunk, hunkBytes));
      const Sha1::Digest digest = Sha1::of(hunk, hunkBytes);
      std::copy(digest.begin(), digest.end(), packed + 3);
      packedSize = kPrefix + size;
    };
    // Declared after the compressors and the function its workers use, so that it is destroyed
    // before them.
    BlockCompressionPipeline pipeline(compress, workers, size_t{workers} * 4, kPrefix + hunkBytes, kPrefix + hunkBytes);

    Sha1 rawSha1;
    std::vector<chd::HunkEntry> map(hunkCount);
    // From a hunk's name to the index of the hunk that was written with that content.
    std::unordered_map<HunkName, uint32_t, HunkNameHash> stored;
    std::vector<uint64_t> frameHashes(hunkFrames);
    // One count for each codec, and a last one for hunks stored uncompressed.
    result.hunksByCodec.assign(options.codecs.size() + 1, 0);
    ChdmanHunkTail tail(hunkCount, hunkBytes, logicalBytes);
    if (parent && tail.fromParent()) {
      std::vector<uint8_t> parentHunk(hunkBytes);
      // What the parent's hunk may hold is not known here: every codec is tried on the last hunk.
      if (parent->hunk(tail.lastHunk(), parentHunk.data())) tail.keepParentHunk(parentHunk.data(), kHoldsAudio | kHoldsData);
    }
    uint32_t next = 0, done = 0;
    for (;;) {
      // Fills every free slot before waiting for a result, which keeps the workers busy. `next`
      // counts the hunks handed in and `done` those finished, so done never passes next. Hiding
      // the meter cancels.
      while (!pipeline.full() && meter->shown() && next < hunkCount) {
        uint8_t* raw = pipeline.nextRaw();
        raw[0] = filler.fill(next, raw + kPrefix);
        // Must follow the filler, which clears the hunk, and precede the hashing and submit, so
        // that the sums and the stored bytes describe the same hunk.
        tail.fill(next, raw + kPrefix, raw[0]);
        const uint64_t start = uint64_t{next} * hunkBytes;
        // Ends at the logical size: with 20 frames in hunks of 8, the third hunk starts at frame
        // 16 and only its first 4 frames count. Done here, not in a worker, because the hunks must
        // be hashed in order.
        rawSha1.update(raw + kPrefix, static_cast<size_t>(std::min<uint64_t>(hunkBytes, logicalBytes - start)));
        pipeline.submit(kPrefix + hunkBytes);
        ++next;
      }
      if (pipeline.empty() || !meter->shown()) break;
      uint32_t packedSize = 0;
      // Results come back in the order submitted, so this one is hunk `done`. Both slots are in
      // use until pop().
      const uint8_t* packed = pipeline.oldest(packedSize);
      const uint8_t* hunk = pipeline.oldestRaw() + kPrefix;
      chd::HunkEntry& entry = map[done];
      HunkName name;
      std::copy(packed + 3, packed + 23, name.bytes.begin());
      name.bytes[20] = packed[1];
      name.bytes[21] = packed[2];
      int64_t fromParent = -1;
      // Hashing the frames is needed only for a search in the parent, and a hunk already in this
      // file needs none.
      if (parent && stored.find(name) == stored.end()) {
        for (uint32_t f = 0; f < hunkFrames; ++f) frameHashes[f] = frameHash(hunk + size_t{f} * kFrame);
        fromParent = parent->find(hunk, frameHashes.data(), done);
      }
      if (const auto it = stored.find(name); it != stored.end()) {
        entry.kind = chd::HunkKind::self;
        // What offset means depends on the kind: a hunk index here, a frame number in the parent,
        // a file position for stored data. For the contents A, B, A, hunk 2 refers to hunk 0.
        entry.offset = it->second;
        ++result.selfHunks;
      } else if (fromParent >= 0) {
        entry.kind = chd::HunkKind::parent;
        entry.offset = static_cast<uint64_t>(fromParent);
        ++result.parentHunks;
      } else {
        const uint8_t codec = packed[0];
        // The codec's index is used as the kind directly, so HunkKind must number the codecs from
        // 0 in the header's order.
        entry.kind = codec == kStoredAsItIs ? chd::HunkKind::uncompressed : static_cast<chd::HunkKind>(codec);
        entry.length = packedSize - kPrefix;
        entry.offset = out.position();
        entry.crc = be16(packed + 1);
        out.write(packed + kPrefix, entry.length);
        // Only hunks with data of their own are entered, so a reference never leads to another
        // reference.
        stored.emplace(name, done);
        ++result.storedHunks;
        ++result.hunksByCodec[codec == kStoredAsItIs ? options.codecs.size() : codec];
      }
      pipeline.pop();
      ++done;
      meter->setProgress(static_cast<float>(done) / static_cast<float>(hunkCount));
    }
    if (!meter->shown()) {
      result.status = TrackToolStatus::canceled;
      return result;  // the output removes itself
    }

    // The map goes behind the last hunk, as its entries are complete only now.
    const uint64_t mapOffset = out.position();
    const std::vector<uint8_t> coded = chd::encodeHunkMap(map, hunkBytes, kFrame, firstOffset);
    out.write(coded.data(), coded.size());

    const Sha1::Digest raw = rawSha1.finish();
    const std::vector<uint8_t> overall = chd::overallSha1Input(raw, metadata.hashes);
    const Sha1::Digest sha1 = Sha1::of(overall.data(), overall.size());

    chd::Header header;
    // Same order as the compressors were given, since the map names a codec by its slot here.
    for (size_t k = 0; k < options.codecs.size(); ++k) header.compressors[k] = chd::codecTag(options.codecs[k]);
    header.logicalBytes = logicalBytes;
    header.mapOffset = mapOffset;
    header.metaOffset = chd::kHeaderSize;
    header.hunkBytes = hunkBytes;
    header.unitBytes = kFrame;
    header.rawSha1 = raw;
    header.sha1 = sha1;
    if (parent) header.parentSha1 = parent->sha1();
    uint8_t headerBytes[chd::kHeaderSize];
    chd::writeHeader(header, headerBytes);
    // Written once everything it points to is in place; commit then keeps the file, which until
    // here removes itself on a cancel or an error.
    out.overwrite(0, headerBytes, sizeof(headerBytes));
    out.commit();
    meter->setProgress(1);
    result.hunks = hunkCount;
    // Counted as full 2352-byte sectors, also for an ISO image, and without subchannel.
    result.bytesRead = uint64_t{sectors} * kSectorSize;
    result.bytesWritten = out.position();
    result.sha1 = chd::sha1Text(sha1);
    result.status = TrackToolStatus::done;
  } catch (const Exception& e) {
    showError(e);
    result.status = TrackToolStatus::failed;
    result.error = e.summary();
  } catch (const std::exception& e) {
    // Errors from the standard library, such as a failed allocation, are only reported in the
    // result, not shown.
    result.status = TrackToolStatus::failed;
    result.error = e.what();
  }
  return result;
}

// Compares the cheap facts first (length, track count, starts and types) and then every sector,
// stopping at the first difference, which `why` describes. An Exception while opening or reading
// also gives false.
bool chdReadsBackIdentical(const std::string& sourceName, const std::string& chdName, const ImageSettings& image,
                           std::string& why, unsigned threads) {
  try {
    DriveSettings drive;
    drive.readAhead = false;
    std::unique_ptr<Disc> source = Disc::open(sourceName, drive, image);
    std::unique_ptr<Disc> copy = Disc::open(chdName, drive, image);
    if (copy->length() != source->length()) {
      why = "the CHD holds " + std::to_string(copy->length().getAbsoluteFrame() - kLeadInFrames) + " sectors, the disc " +
            std::to_string(source->length().getAbsoluteFrame() - kLeadInFrames);
      return false;
    }
    if (copy->tracks().size() != source->tracks().size()) {
      // The list's entry 0 is not a track, so it is left out of the count.
      why = "the CHD holds " + std::to_string(copy->tracks().size() - 1) + " tracks, the disc " +
            std::to_string(source->tracks().size() - 1);
      return false;
    }
    for (size_t t = 1; t < source->tracks().size(); ++t) {
      if (copy->tracks()[t].start != source->tracks()[t].start || copy->tracks()[t].audio != source->tracks()[t].audio) {
        why = "track " + std::to_string(t) + " differs";
        return false;
      }
    }
    // The name is captured by value and the settings by reference, so the settings must outlive
    // both readers.
    const auto readerOf = [&](Disc& disc, const std::string& name) {
      std::vector<SectorSource*> sources;
      for (const auto& s : disc.drive().sources()) sources.push_back(s.get());
      const unsigned decoders = ParallelDiscReader::worthWorkers(sources) ? std::max(1u, threads) : 0;
      return std::make_unique<ParallelDiscReader>(
          sources, [&drive, &image, name] { return Disc::open(name, drive, image); }, decoders);
    };
    const auto sourceReader = readerOf(*source, sourceName);
    const auto copyReader = readerOf(*copy, chdName);
    if (sourceReader->sectorCount() != copyReader->sectorCount()) {
      why = "the CHD holds " + std::to_string(copyReader->sectorCount()) + " sectors, the disc's files " +
            std::to_string(sourceReader->sectorCount());
      return false;
    }
    // Chooses the source's subchannel by the same rule as the writer, so a .sub file passed over
    // there is not compared here either.
    SubchannelInput subchannel(*source, source->length().getAbsoluteFrame() - kLeadInFrames);
    constexpr uint32_t kChunk = 64;
    std::vector<uint8_t> a(size_t{kChunk} * kSectorSize), b(a.size());
    for (uint32_t first = 0; first < sourceReader->sectorCount(); first += kChunk) {
      // The last chunk may be short: 100 sectors are read as 64 and then 36.
      const uint32_t count = std::min(kChunk, sourceReader->sectorCount() - first);
      sourceReader->read(first, count, a.data());
      copyReader->read(first, count, b.data());
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t sector = first + k;
        if (std::memcmp(a.data() + size_t{k} * kSectorSize, b.data() + size_t{k} * kSectorSize, kSectorSize) != 0) {
          why = "sector " + std::to_string(sector) + " differs";
          return false;
        }
        // Sectors are compared before their subchannel, so when both differ the sector is what
        // gets reported.
        if (subchannel.present()) {
          uint8_t ours[kSub], theirs[kSub];
          subchannel.read(sector, ours);
          copy->readSubchannel(CDTime::fromFrames(kLeadInFrames + sector), theirs);
          if (std::memcmp(ours, theirs, kSub) != 0) {
            why = "the subchannel of sector " + std::to_string(sector) + " differs";
            return false;
          }
        }
      }
    }
    return true;
  } catch (const Exception& e) {
    showError(e);
    why = e.summary();
    return false;
  }
}

}  // namespace kestrum
