#pragma once
// Writes a disc (any image Disc::open reads: a cue sheet, a CloneCD control file, a bare
// image, a CHD) as a CD CHD version 5 file as chdman createcd writes one: hunks of 8 frames
// (or as many as asked, as chdman's -hs)
// of 2352 sector bytes and 96 subchannel bytes, each compressed with every codec asked for
// and stored in the smallest form (as it is when none is smaller), a hunk equal to an earlier
// one as a reference to the first that holds that data, a CHT2 metadata entry per track,
// the Huffman-coded map and both SHA-1s. With a parent CHD, hunks equal to any 8 frames of
// the parent are taken from it (chdman --outputparent). Hunks are compressed on several
// threads; the file is the same bytes whatever their number. The output is written under a
// temporary name and takes its name only when complete.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ImageSettings.h"
#include "chd/ChdFile.h"
#include "chd/ChdHunkCompressor.h"
#include "tool/TrackTool.h"

namespace kestrum {

struct ChdWriteOptions {
  // The codecs in the header's order; chdman's default for CDs.
  std::vector<chd::CdCodec> codecs{chd::CdCodec::cdlz, chd::CdCodec::cdzl, chd::CdCodec::cdfl};
  unsigned threads = 1;
  // Frames per hunk (1 to kMaxHunkFrames); 0: chdman's 8, or the parent's for a child.
  uint32_t hunkFrames = 0;
  std::string parentName;  // a CHD to take hunks from; empty for a file that stands alone
  ImageSettings image;     // how the source is opened (the parents of a CHD source)
};

struct ChdWriteResult : TrackToolResult {
  uint32_t hunks = 0;
  uint32_t storedHunks = 0;  // compressed or as they are
  uint32_t selfHunks = 0;    // references to an earlier hunk
  uint32_t parentHunks = 0;  // taken from the parent
  std::vector<uint32_t> hunksByCodec;  // per codec of the options, then those stored as they are
  std::string sha1;  // the file's SHA-1 (data and metadata), as a child names its parent
};

// The largest hunk chdman writes and reads (1 MiB of 2448-byte frames), and our reader too.
constexpr uint32_t kMaxHunkFrames = kMaxChdHunkFrames;

// The codec list of text such as "cdzs,cdzl,cdfl" (at most four, no repeats); false with the
// reason in why when it is not one.
bool parseChdCodecs(const std::string& text, std::vector<chd::CdCodec>& codecs, std::string& why);

// The frames per hunk of text such as "64" (1 to kMaxHunkFrames); false with the reason in why.
bool parseHunkFrames(const std::string& text, uint32_t& frames, std::string& why);

// Reports progress through the dialogs' meter, whose Cancel stops the run (status canceled,
// nothing written); a failure ends it with the error (status failed, nothing written).
ChdWriteResult writeChd(const std::string& sourceName, const std::string& outputName, const ChdWriteOptions& options);

// True when every sector of the CHD (and its subchannel, where it stores some) reads as the
// source's; else false with what differs in why. Both are decoded on `threads` threads.
bool chdReadsBackIdentical(const std::string& sourceName, const std::string& chdName, const ImageSettings& image,
                           std::string& why, unsigned threads = 1);

}  // namespace kestrum
