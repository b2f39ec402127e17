#include "commands/UsageText.h"

#include "codec/CompressedFormats.h"

namespace kestrum::cli {
namespace {

// FORMATS stands for the compressed formats' names (usageText).
const char* const kUsage =
    "Usage: kestrum COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  compress [--format FORMATS] [--threads N] [--delete-source]\n"
    "           [--force] [--audio flac] FILE...\n"
    "      Compress each raw track FILE into FILE.<format> and its index\n"
    "      FILE.<format>.index. Without --format: elzma, the format that makes the\n"
    "      smallest files (and the slowest to write; ez and elzo are many times\n"
    "      faster, secm only removes what ECM can restore). A FILE that is a cue sheet or CloneCD control file\n"
    "      stands for every data file it names; the sheet is left as it is. Blocks are\n"
    "      compressed on N threads (default: every core); the files are the same\n"
    "      whatever N is. --delete-source removes each raw file once its compressed\n"
    "      copy has been read back identical to it. With --audio flac, a cue sheet's\n"
    "      files of audio tracks are kept as FLAC files (Track 02.bin gives\n"
    "      Track 02.flac) and a sheet naming them is written, game (flac).cue;\n"
    "      --delete-source then removes the raw files once every one reads back\n"
    "      identical.\n"
    "  compress --format chd [--codecs LIST] [--parent PARENT.chd] [--threads N]\n"
    "           [--delete-source] [--force] DISC...\n"
    "      Write each DISC (a cue sheet, a CloneCD control file, a bare image as one\n"
    "      Mode 2 track, a CHD) as one CHD image, DISC less its extension + .chd, as\n"
    "      chdman createcd writes it. --codecs: the hunk codecs tried, each hunk stored\n"
    "      with the one that makes it smallest: cdlz, cdzl, cdfl (the default, as\n"
    "      chdman's) and cdzs (zstd, the fastest to read: --codecs cdzs,cdzl,cdfl;\n"
    "      chdman 0.251 cannot read it). --parent: a child CHD, which takes the hunks\n"
    "      it shares with PARENT.chd from it. The same bytes for any N. --delete-source\n"
    "      removes the disc's files and sheet once the CHD reads back identical.\n"
    "  decompress FILE...\n"
    "      Restore each compressed track (game.bin.ebz gives game.bin); for a sheet,\n"
    "      every compressed file it names; a CHD image game.chd gives game.cue and one\n"
    "      file per track, named and written as Redump does (\"game (Track 1).bin\", ...,\n"
    "      or game.bin for a disc of one track; CR LF line ends); a whole-image ECM\n"
    "      file game.bin.ecm gives game.bin. A sheet that keeps audio tracks as audio\n"
    "      files (game.cue naming Track 02.flac) gives each as a raw track (Track 02.bin)\n"
    "      and a sheet naming them, game (bin).cue.\n"
    "  info IMAGE\n"
    "      Show the kind of image, its files, its tracks (number, type, start, end and\n"
    "      length, then the lead-out) and the file and format behind each track.\n"
    "  verify IMAGE\n"
    "      Read every sector once and report each damaged block with its position;\n"
    "      for a sheet, every file it names; for a whole-image ECM file also check the\n"
    "      stream's end checksum.\n"
    "  hash [--dat DATFILE] IMAGE|FILE...\n"
    "      Size, CRC32, MD5 and SHA-1 of the raw bytes of each track file (compressed\n"
    "      files, CHD tracks and .ecm images restored on the fly, a sheet's audio files\n"
    "      decoded, each as the raw .bin it stands for). With --dat, check\n"
    "      them against a Redump-style XML database: the matching game, or each track\n"
    "      that does not match and why.\n"
    "  sample FILE [--sectors N]\n"
    "      Write a made-up PlayStation-like track of N sectors (default 4500, one minute):\n"
    "      Mode 2 Form 1 data, Form 2 streams and CD audio, for trying the others out.\n"
    "\n"
    "Options:\n"
    "  --force         replace outputs that exist already (else they are kept and the\n"
    "                  file is skipped with an error)\n"
    "  -v, --verbose   also print the plug-in's messages as \"KestrumCDR: ...\" lines\n"
    "  -h, --help      show this help\n"
    "      --version   show the version (the plug-in's, which comes with it)\n"
    "\n"
    "Outputs are written under a temporary name and renamed into place when complete:\n"
    "a failure or Ctrl-C leaves no partial file and existing files untouched. A temporary\n"
    "(OUTPUT.kestrum-XXXXXX) left by a run that was killed is removed by the next run that\n"
    "writes OUTPUT, once no running process holds it.\n"
    "Exit status: 0 on success, 1 on a failure, 2 on a usage error, 130 when interrupted.\n";

}  // namespace

std::string usageText() {
  std::string text = kUsage;
  const size_t at = text.find("FORMATS");
  return text.replace(at, 7, compressedFormatNames("|", "|"));
}

}  // namespace kestrum::cli
