#pragma once
// The pages of an Ogg file checked whole before its samples are trusted: libsndfile's Vorbis
// decoder passes over a damaged page without a word, and every sample after it would then be
// served at the wrong place. A page begins "OggS", version 0; its CRC-32 (polynomial
// 0x04C11DB7, computed with its own CRC field as zeros) covers the whole page; the pages of
// each logical stream are numbered one after the other.
#include <cstdint>
#include <string>

#include "platform/RegularFile.h"

namespace kestrum {

// What is wrong with the first page that is not sound ("its page 12 at byte 40960 fails its
// checksum"), or "" when every page is whole and sound. lastPageStart, when given, gets the
// frame the samples of the file's last page begin at (the granule position of the page
// before it; 0 when there is none).
std::string oggPageDamage(const RegularFile& file, int64_t* lastPageStart = nullptr);

}  // namespace kestrum
