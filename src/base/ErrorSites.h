#pragma once
// Every place the system raises an error, by name. A user sees the pair as "In file: F" and
// "On line: N" under the message and quotes it in reports, so the pairs are identifiers, fixed
// for good: they are not source lines, and they stay when the code around them moves. A new
// error gets a new pair here; two places that raise the same error share one.
#include <cstdint>

namespace kestrum {

struct ErrorSite {
  const char* file;
  uint32_t line;
};

namespace site {

// Disc times.
inline constexpr ErrorSite timeNotSet{"CDTime", 405};
inline constexpr ErrorSite unknownTimeType{"CDTime", 454};

// Track lists and sheets.
inline constexpr ErrorSite cueSheetUnreadable{"TrackParser", 189};
inline constexpr ErrorSite controlFileUnreadable{"TrackParser", 260};
inline constexpr ErrorSite trackOrder{"TrackParser", 300};
inline constexpr ErrorSite cueFileMissing{"TrackParser", 310};
inline constexpr ErrorSite cueFileNotWholeSectors{"TrackParser", 320};
inline constexpr ErrorSite cueSheetLineRefused{"TrackParser", 330};
inline constexpr ErrorSite sheetUnreadable{"TrackParser", 180};
inline constexpr ErrorSite tooManyTracks{"TrackParser", 305};
inline constexpr ErrorSite sheetFileTooLarge{"TrackParser", 325};
inline constexpr ErrorSite sheetTooLarge{"TrackParser", 326};

// Image readers.
inline constexpr ErrorSite imageFileMissing{"FileInterface", 205};
inline constexpr ErrorSite damagedBlock{"FileInterface", 230};
inline constexpr ErrorSite seekPastEndOfDisc{"FileInterface", 468};
inline constexpr ErrorSite seekPastEndOfCompressedTrack{"FileInterface", 224};
inline constexpr ErrorSite compressedBlockUnreadable{"FileInterface", 230};
// A plain image whose file fails, or holds less than when it was opened, inside the image.
inline constexpr ErrorSite imageFileUnreadable{"FileInterface", 470};
// A disc of several files whose restored sectors pass what a disc time can address.
inline constexpr ErrorSite discTooLarge{"FileInterface", 1200};
// A compressed track's index file missing or damaged, one site per format.
inline constexpr ErrorSite ezIndex{"FileInterface", 275};
inline constexpr ErrorSite ebzIndex{"FileInterface", 448};
inline constexpr ErrorSite elzmaIndex{"FileInterface", 621};
inline constexpr ErrorSite secmIndex{"FileInterface", 915};
inline constexpr ErrorSite elzoIndex{"FileInterface", 1056};

// Audio files a cue sheet names.
inline constexpr ErrorSite audioFileUnreadable{"AudioFileSource", 10};
inline constexpr ErrorSite audioFileRefused{"AudioFileSource", 20};
inline constexpr ErrorSite audioFileDamaged{"AudioFileSource", 30};
inline constexpr ErrorSite audioFilesNotBuilt{"AudioFileSource", 40};
// The old image readers, which never read audio files.
inline constexpr ErrorSite audioFileNotReadHere{"AudioFileSource", 50};

// Block codecs (reported, as every reader error, under "FileInterface").
inline constexpr ErrorSite ezEcmEncode{"FileInterface", 339};
inline constexpr ErrorSite ezCompress{"FileInterface", 350};
inline constexpr ErrorSite ezDecompress{"FileInterface", 378};
inline constexpr ErrorSite ezEcmDecode{"FileInterface", 385};
inline constexpr ErrorSite ebzEcmEncode{"FileInterface", 512};
inline constexpr ErrorSite ebzCompress{"FileInterface", 524};
inline constexpr ErrorSite ebzDecompress{"FileInterface", 554};
inline constexpr ErrorSite ebzEcmDecode{"FileInterface", 561};
inline constexpr ErrorSite elzmaEcmEncode{"FileInterface", 740};
inline constexpr ErrorSite elzmaCompress{"FileInterface", 764};
inline constexpr ErrorSite elzmaDecompress{"FileInterface", 850};
inline constexpr ErrorSite elzmaEcmDecode{"FileInterface", 857};
inline constexpr ErrorSite secmEcmEncode{"FileInterface", 977};
inline constexpr ErrorSite secmEcmDecode{"FileInterface", 998};
inline constexpr ErrorSite elzoEcmEncode{"FileInterface", 1120};
inline constexpr ErrorSite elzoCompress{"FileInterface", 1132};
inline constexpr ErrorSite elzoDecompress{"FileInterface", 1164};
inline constexpr ErrorSite elzoEcmDecode{"FileInterface", 1172};

// The track compression tool.
inline constexpr ErrorSite toolCannotCreate{"TrackTool", 67};
inline constexpr ErrorSite toolCannotOpenTemporary{"TrackTool", 70};
inline constexpr ErrorSite toolCannotWrite{"TrackTool", 98};
inline constexpr ErrorSite toolCannotClose{"TrackTool", 102};
inline constexpr ErrorSite toolCannotRename{"TrackTool", 104};
inline constexpr ErrorSite toolWriteFailed{"TrackTool", 127};
inline constexpr ErrorSite toolNoTrackToCompress{"TrackTool", 256};
inline constexpr ErrorSite toolEmptyTrack{"TrackTool", 259};
inline constexpr ErrorSite toolFormatNotWritable{"TrackTool", 262};
inline constexpr ErrorSite toolTrackTooLarge{"TrackTool", 284};
inline constexpr ErrorSite toolNoTrackToDecompress{"TrackTool", 312};

// Writing CHD images.
inline constexpr ErrorSite chdWriteTrackEmpty{"ChdWriter", 10};
inline constexpr ErrorSite chdWriteCodec{"ChdWriter", 20};
inline constexpr ErrorSite chdWriteParent{"ChdWriter", 30};
inline constexpr ErrorSite chdWriteSubchannel{"ChdWriter", 40};
inline constexpr ErrorSite chdWriteSameFile{"ChdWriter", 50};
inline constexpr ErrorSite chdWriteHunkSize{"ChdWriter", 60};

// Subchannel files.
inline constexpr ErrorSite notAnSbiFile{"SubchannelData", 136};
inline constexpr ErrorSite sbiUnknownBufferType{"SubchannelData", 160};
inline constexpr ErrorSite sbiUnreadable{"SubchannelData", 176};
inline constexpr ErrorSite m3sUnreadable{"SubchannelData", 228};
inline constexpr ErrorSite subFileUnreadable{"SubchannelData", 100};

// CHD images and whole-image ECM files.
inline constexpr ErrorSite chdDamaged{"ChdFile", 40};
inline constexpr ErrorSite chdHunkUnreadable{"ChdFile", 80};
inline constexpr ErrorSite chdHunkDamaged{"ChdFile", 83};
inline constexpr ErrorSite chdFramePastEnd{"ChdFile", 90};
inline constexpr ErrorSite ecmDamaged{"EcmFileInterface", 60};
inline constexpr ErrorSite ecmUnreadable{"EcmFileInterface", 80};
// The kestrum command's hashes and disc databases.
inline constexpr ErrorSite hashCannotOpen{"TrackHashes", 20};
inline constexpr ErrorSite hashCannotRead{"TrackHashes", 30};
inline constexpr ErrorSite datCannotOpen{"RedumpDat", 10};
inline constexpr ErrorSite datNotXml{"RedumpDat", 20};
inline constexpr ErrorSite flacEncodeFailed{"FlacTrackFile", 10};

// Playlists of the discs of one game.
inline constexpr ErrorSite playlistUnreadable{"Playlist", 10};
inline constexpr ErrorSite playlistEmpty{"Playlist", 20};
inline constexpr ErrorSite playlistDiscMissing{"Playlist", 30};
inline constexpr ErrorSite playlistInPlaylist{"Playlist", 40};
inline constexpr ErrorSite playlistDiscUnusable{"Playlist", 50};

// CD audio.
inline constexpr ErrorSite sdlInit{"PlayCDDAData", 102};

// The open disc.
inline constexpr ErrorSite trackOutOfBounds{"CDInterface", 162};
inline constexpr ErrorSite noImageToOpen{"CDInterface", 200};

}  // namespace site
}  // namespace kestrum
