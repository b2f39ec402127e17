#pragma once
// The track compression tool: a raw track file into one of the five compressed formats and
// back, with a progress meter whose Cancel stops the run. Every output is written under a
// temporary name in its own folder and renamed over the final name only when the whole run
// has succeeded, so a failed or cancelled run leaves any existing file as it was.
// Everything the user sees goes through the dialog seam.
#include <cstdint>
#include <memory>
#include <string>

#include "codec/CompressedFormats.h"
#include "formats/CompressedTrackSource.h"
#include "formats/RawFileSource.h"

namespace kestrum {

enum class TrackToolStatus { done, canceled, failed };

struct TrackToolResult {
  TrackToolStatus status = TrackToolStatus::failed;
  std::string error;       // the failure in one line (empty unless failed)
  uint64_t bytesRead = 0;  // raw bytes taken from the source (compress) or restored (decompress)
  uint64_t bytesWritten = 0;
};

// The format extension that name ends with, in the lower case of the table; empty when none.
std::string compressedExtensionOf(const std::string& name);
// The index file the tool writes beside a data file: game.bin.ez.index for game.bin.ez, so
// that copies of one track in several formats each keep their own index. (Readers also read
// the older game.bin.track.)
std::string indexNameFor(const std::string& dataName);
// The raw track a compressed track restores to: its name less as many characters as the
// format extension has.
std::string decompressedName(const std::string& dataName, const std::string& extension);

// Compresses every sector of source (a raw track, or a compressed track or .ecm image being
// converted) into the data and index files of format. threads > 1 compresses that many blocks
// at once (same bytes as one thread); a source that decodes is decoded on that many threads
// too (at least one beside the caller's), each block once. An error on a helper thread is
// carried back and shown once, on the calling thread. Ends with "Done", "Canceled" or the
// error.
TrackToolResult compressTrack(std::unique_ptr<SectorSource> source, const CompressedFormat& format,
                              const std::string& dataName, const std::string& indexName, unsigned threads = 1);
// Restores every sector of the compressed track into outputName.
// decoders: threads that decode the track's blocks ahead of the writing (0: none).
TrackToolResult decompressTrack(const std::string& outputName, std::unique_ptr<CompressedTrackSource> track,
                                unsigned decoders = 0);

// The configuration window's Compress and Decompress buttons of one format row: a file
// chooser, then the driver. Never lets an exception out.
void compressAction(const std::string& extension);
void decompressAction(const std::string& extension);

}  // namespace kestrum
