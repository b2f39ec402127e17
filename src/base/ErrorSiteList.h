// The table of error sites: KESTRUM_ERROR_SITE(name, file, line, id), one row per site, read
// by base/ErrorSites.h only (it includes this file twice: for the sites by name, and for the
// list of all of them). file and line are what a user reads ("In file", "On line"); id is the
// site's own number, never reused, different for every row even where two rows show the same
// file and line. A new site takes the next id: the largest so far is given last.

// Disc times.
KESTRUM_ERROR_SITE(timeNotSet, "CDTime", 405, 1)
KESTRUM_ERROR_SITE(unknownTimeType, "CDTime", 454, 2)

// Track lists and sheets.
KESTRUM_ERROR_SITE(cueSheetUnreadable, "TrackParser", 189, 3)
KESTRUM_ERROR_SITE(controlFileUnreadable, "TrackParser", 260, 4)
KESTRUM_ERROR_SITE(trackOrder, "TrackParser", 300, 5)
KESTRUM_ERROR_SITE(cueFileMissing, "TrackParser", 310, 6)
KESTRUM_ERROR_SITE(cueFileNotWholeSectors, "TrackParser", 320, 7)
KESTRUM_ERROR_SITE(cueSheetLineRefused, "TrackParser", 330, 8)
KESTRUM_ERROR_SITE(sheetUnreadable, "TrackParser", 180, 9)
KESTRUM_ERROR_SITE(tooManyTracks, "TrackParser", 305, 10)
KESTRUM_ERROR_SITE(sheetFileTooLarge, "TrackParser", 325, 11)
KESTRUM_ERROR_SITE(sheetTooLarge, "TrackParser", 326, 12)

// Image readers.
KESTRUM_ERROR_SITE(imageFileMissing, "FileInterface", 205, 13)
KESTRUM_ERROR_SITE(damagedBlock, "FileInterface", 230, 14)
KESTRUM_ERROR_SITE(seekPastEndOfDisc, "FileInterface", 468, 15)
KESTRUM_ERROR_SITE(seekPastEndOfCompressedTrack, "FileInterface", 224, 16)
KESTRUM_ERROR_SITE(compressedBlockUnreadable, "FileInterface", 230, 17)
// A plain image whose file fails, or holds less than when it was opened, inside the image.
KESTRUM_ERROR_SITE(imageFileUnreadable, "FileInterface", 470, 18)
// A disc of several files whose restored sectors pass what a disc time can address.
KESTRUM_ERROR_SITE(discTooLarge, "FileInterface", 1200, 19)
// A compressed track's index file missing or damaged, one site per format.
KESTRUM_ERROR_SITE(ezIndex, "FileInterface", 275, 20)
KESTRUM_ERROR_SITE(ebzIndex, "FileInterface", 448, 21)
KESTRUM_ERROR_SITE(elzmaIndex, "FileInterface", 621, 22)
KESTRUM_ERROR_SITE(secmIndex, "FileInterface", 915, 23)
KESTRUM_ERROR_SITE(elzoIndex, "FileInterface", 1056, 24)

// Audio files a cue sheet names.
KESTRUM_ERROR_SITE(audioFileUnreadable, "AudioFileSource", 10, 25)
KESTRUM_ERROR_SITE(audioFileRefused, "AudioFileSource", 20, 26)
KESTRUM_ERROR_SITE(audioFileDamaged, "AudioFileSource", 30, 27)
// The old image readers, which never read audio files.
KESTRUM_ERROR_SITE(audioFileNotReadHere, "AudioFileSource", 50, 29)

// Block codecs (reported, as every reader error, under "FileInterface").
KESTRUM_ERROR_SITE(ezEcmEncode, "FileInterface", 339, 30)
KESTRUM_ERROR_SITE(ezCompress, "FileInterface", 350, 31)
KESTRUM_ERROR_SITE(ezDecompress, "FileInterface", 378, 32)
KESTRUM_ERROR_SITE(ezEcmDecode, "FileInterface", 385, 33)
KESTRUM_ERROR_SITE(ebzEcmEncode, "FileInterface", 512, 34)
KESTRUM_ERROR_SITE(ebzCompress, "FileInterface", 524, 35)
KESTRUM_ERROR_SITE(ebzDecompress, "FileInterface", 554, 36)
KESTRUM_ERROR_SITE(ebzEcmDecode, "FileInterface", 561, 37)
KESTRUM_ERROR_SITE(elzmaEcmEncode, "FileInterface", 740, 38)
KESTRUM_ERROR_SITE(elzmaCompress, "FileInterface", 764, 39)
KESTRUM_ERROR_SITE(elzmaDecompress, "FileInterface", 850, 40)
KESTRUM_ERROR_SITE(elzmaEcmDecode, "FileInterface", 857, 41)
KESTRUM_ERROR_SITE(secmEcmEncode, "FileInterface", 977, 42)
KESTRUM_ERROR_SITE(secmEcmDecode, "FileInterface", 998, 43)
KESTRUM_ERROR_SITE(elzoEcmEncode, "FileInterface", 1120, 44)
KESTRUM_ERROR_SITE(elzoCompress, "FileInterface", 1132, 45)
KESTRUM_ERROR_SITE(elzoDecompress, "FileInterface", 1164, 46)
KESTRUM_ERROR_SITE(elzoEcmDecode, "FileInterface", 1172, 47)

// The track compression tool.
KESTRUM_ERROR_SITE(toolCannotCreate, "TrackTool", 67, 48)
KESTRUM_ERROR_SITE(toolCannotOpenTemporary, "TrackTool", 70, 49)
KESTRUM_ERROR_SITE(toolCannotWrite, "TrackTool", 98, 50)
KESTRUM_ERROR_SITE(toolCannotClose, "TrackTool", 102, 51)
KESTRUM_ERROR_SITE(toolCannotRename, "TrackTool", 104, 52)
KESTRUM_ERROR_SITE(toolWriteFailed, "TrackTool", 127, 53)
KESTRUM_ERROR_SITE(toolNoTrackToCompress, "TrackTool", 256, 54)
KESTRUM_ERROR_SITE(toolEmptyTrack, "TrackTool", 259, 55)
KESTRUM_ERROR_SITE(toolFormatNotWritable, "TrackTool", 262, 96)
KESTRUM_ERROR_SITE(toolTrackTooLarge, "TrackTool", 284, 56)
KESTRUM_ERROR_SITE(toolNoTrackToDecompress, "TrackTool", 312, 57)

// Writing CHD images.
KESTRUM_ERROR_SITE(chdWriteTrackEmpty, "ChdWriter", 10, 58)
KESTRUM_ERROR_SITE(chdWriteCodec, "ChdWriter", 20, 59)
KESTRUM_ERROR_SITE(chdWriteParent, "ChdWriter", 30, 60)
KESTRUM_ERROR_SITE(chdWriteSubchannel, "ChdWriter", 40, 61)
KESTRUM_ERROR_SITE(chdWriteSameFile, "ChdWriter", 50, 62)
KESTRUM_ERROR_SITE(chdWriteHunkSize, "ChdWriter", 60, 63)

// Subchannel files.
KESTRUM_ERROR_SITE(notAnSbiFile, "SubchannelData", 136, 64)
KESTRUM_ERROR_SITE(sbiUnknownBufferType, "SubchannelData", 160, 65)
KESTRUM_ERROR_SITE(sbiUnreadable, "SubchannelData", 176, 66)
KESTRUM_ERROR_SITE(m3sUnreadable, "SubchannelData", 228, 67)
KESTRUM_ERROR_SITE(subFileUnreadable, "SubchannelData", 100, 68)

// CHD images and whole-image ECM files.
KESTRUM_ERROR_SITE(chdDamaged, "ChdFile", 40, 69)
KESTRUM_ERROR_SITE(chdHunkUnreadable, "ChdFile", 80, 70)
KESTRUM_ERROR_SITE(chdHunkDamaged, "ChdFile", 83, 71)
KESTRUM_ERROR_SITE(chdFramePastEnd, "ChdFile", 90, 72)
KESTRUM_ERROR_SITE(ecmDamaged, "EcmFileInterface", 60, 73)
KESTRUM_ERROR_SITE(ecmUnreadable, "EcmFileInterface", 80, 74)
// PBP files of PlayStation discs.
KESTRUM_ERROR_SITE(pbpNotPlayStation, "PbpFile", 10, 88)
KESTRUM_ERROR_SITE(pbpCutShort, "PbpFile", 20, 89)
KESTRUM_ERROR_SITE(pbpDiscList, "PbpFile", 30, 90)
KESTRUM_ERROR_SITE(pbpEncrypted, "PbpFile", 40, 91)
KESTRUM_ERROR_SITE(pbpTocDamaged, "PbpFile", 50, 92)
KESTRUM_ERROR_SITE(pbpIndexDamaged, "PbpFile", 60, 93)
KESTRUM_ERROR_SITE(pbpBlockDamaged, "PbpFile", 70, 94)
KESTRUM_ERROR_SITE(pbpUnreadable, "PbpFile", 80, 95)

// The kestrum command's hashes and disc databases.
KESTRUM_ERROR_SITE(hashCannotOpen, "TrackHashes", 20, 75)
KESTRUM_ERROR_SITE(hashCannotRead, "TrackHashes", 30, 76)
KESTRUM_ERROR_SITE(datCannotOpen, "RedumpDat", 10, 77)
KESTRUM_ERROR_SITE(datNotXml, "RedumpDat", 20, 78)
KESTRUM_ERROR_SITE(flacEncodeFailed, "FlacTrackFile", 10, 79)

// Playlists of the discs of one game.
KESTRUM_ERROR_SITE(playlistUnreadable, "Playlist", 10, 80)
KESTRUM_ERROR_SITE(playlistEmpty, "Playlist", 20, 81)
KESTRUM_ERROR_SITE(playlistDiscMissing, "Playlist", 30, 82)
KESTRUM_ERROR_SITE(playlistInPlaylist, "Playlist", 40, 83)
KESTRUM_ERROR_SITE(playlistDiscUnusable, "Playlist", 50, 84)

// CD audio.
KESTRUM_ERROR_SITE(sdlInit, "PlayCDDAData", 102, 85)

// The open disc.
KESTRUM_ERROR_SITE(trackOutOfBounds, "CDInterface", 162, 86)
KESTRUM_ERROR_SITE(noImageToOpen, "CDInterface", 200, 87)

// The largest id so far: 96.
