#pragma once
// kestrum hash [--dat DAT] DISC...: the size, CRC32, MD5 and SHA-1 of each file of each disc
// (compressed files, CHD tracks, .ecm images restored, audio files decoded, each under the
// name of the raw file it stands for; a sheet itself; a CloneCD disc's .sub beside it) and,
// with a database, one verdict per disc, each disc judged on its own against the database
// read once (RedumpDat.h), then a summary line.
#include <string>
#include <vector>

#include "OutputMode.h"

namespace kestrum::cli {

// Exit status: 0 every disc read (and with dat, every one matches); 1 some disc differs, is
// not in the database, or (without dat) a file could not be read; with dat, 2 when a file
// could not be read or the database is bad; 130 interrupted.
int hashDiscs(const std::vector<std::string>& operands, const std::string& datName, const OutputMode& mode);

}  // namespace kestrum::cli
