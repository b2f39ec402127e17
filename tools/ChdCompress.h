#pragma once
// kestrum compress --format chd: each operand (a cue sheet, a CloneCD control file, a bare
// image, a CHD) is one disc, written as NAME.chd beside it (game.cue gives game.chd).
#include <string>
#include <vector>

#include "TerminalDialogs.h"
#include "tool/ChdWriter.h"

namespace kestrum::cli {

struct ChdCompressRequest {
  ChdWriteOptions write;
  bool deleteSource = false;    // the disc's files and sheet go once the CHD reads back identical
  bool replaceOutputs = false;  // --force
  std::string outputFolder;     // --output: the CHDs go there instead of beside their discs
  unsigned jobs = 1;            // discs written at once
};

// The CHD a disc is written to: its name less the last extension, then ".chd".
std::string chdNameFor(const std::string& discName);

// Every disc's output is known before any is written (commands/RunPlan.h); a CHD that is there
// already is skipped (with deleteSource its disc removed once it reads back identical), or with
// replaceOutputs replaced by one that reads back identical.
// The exit status: 0, 1 when a disc failed or was skipped as no disc, 130 when interrupted.
int compressToChd(const std::vector<std::string>& operands, const ChdCompressRequest& request,
                  TerminalDialogs& terminal);

}  // namespace kestrum::cli
