/*
 * Builds the help text by filling format names into a fixed template, so that what the help says
 * of the formats follows the table that compressedFormats() gives. usageText copies the template
 * and calls replace once for each placeholder; the lists come from compressedFormatNames, while
 * countOf runs the same predicates over the table to choose between a singular and a plural verb.
 * The predicates each judge a single row. Nothing is kept between calls, since the template is
 * constant and each call works on its own copy. A placeholder must be spelled the same in the
 * template and in usageText.
 */
#include "commands/UsageText.h"

#include "codec/CompressedFormats.h"

namespace kestrum::cli {
namespace {

// FORMATS and the names in braces stand for the compressed formats' names (usageText).
const char* const kUsage =
    "Usage: kestrum COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Commands:\n"
    "  compress [--format FORMATS] [--threads N] [--jobs N]\n"
    "           [--output DIR] [--delete-source] [--force] [--audio flac] FILE|FOLDER...\n"
    "      Compress each raw track FILE into FILE.<format> and its index\n"
    "      FILE.<format>.index. Without --format: {default}, the format that makes the\n"
    "      smallest files (and the slowest to write; {fast are} many times\n"
    "      faster, {ecm-only removes} what ECM can restore). A FILE that is a cue sheet or CloneCD control file\n"
    "      stands for every data file it names; the sheet is left as it is. Blocks are\n"
    "      compressed on N threads (default: every core); the files are the same\n"
    "      whatever N is. --delete-source removes each raw file once its compressed\n"
    "      copy has been read back identical to it. With --audio flac, a cue sheet's\n"
    "      files of audio tracks are kept as FLAC files (Track 02.bin gives\n"
    "      Track 02.flac) and a sheet naming them is written, game (flac).cue;\n"
    "      with --delete-source, once every copy reads back identical, game.cue itself\n"
    "      is rewritten to name them and the raw files are removed (decompress gives\n"
    "      them and the sheet back). A disc with no audio track in a file of its own is\n"
    "      left as it is. With --output DIR a sheet is written into DIR too, naming\n"
    "      the files there, with the disc's .sub/.sbi/.m3s, so the disc opens from DIR\n"
    "      (a disc whose sheet names a file compress leaves where it is is skipped);\n"
    "      with --delete-source they go from where they were too: the disc moves.\n"
    "      An ISO image (2048-byte sectors) is skipped: only\n"
    "      --format chd gives it back as it is.\n"
    "  compress --format chd [--codecs LIST] [--hunk-frames N] [--parent PARENT.chd]\n"
    "           [--threads N] [--jobs N] [--output DIR] [--delete-source] [--force]\n"
    "           DISC|FOLDER...\n"
    "      Write each DISC (a cue sheet, a CloneCD control file, a bare image as one\n"
    "      Mode 2 track, an ISO image as one Mode 1 track, a CHD, a compressed track)\n"
    "      as one CHD image, DISC less its extension + .chd (a PBP: one per disc,\n"
    "      Game.chd, Game (Disc 2).chd, ...), as\n"
    "      chdman createcd writes it. --codecs: the hunk codecs tried, each hunk stored\n"
    "      with the one that makes it smallest: cdlz, cdzl, cdfl (the default, as\n"
    "      chdman's) and cdzs (zstd, the fastest to read: --codecs cdzs,cdzl,cdfl;\n"
    "      chdman 0.251 cannot read it). --parent: a child CHD, which takes the hunks\n"
    "      it shares with PARENT.chd from it. --hunk-frames: frames per hunk, 1 to 428\n"
    "      (default 8, as chdman's; chdman reads up to 428): larger hunks make a smaller\n"
    "      file, but a player decodes a whole hunk at each jump (256 frames: 32 times\n"
    "      the work of 8 before the first sector comes). A compressed disc is decoded\n"
    "      on N threads too. The same bytes for any N. --delete-source\n"
    "      removes the disc's files and sheet once its CHD (a PBP: every disc's) reads back identical.\n"
    "  compress [OPTIONS] PLAYLIST.m3u\n"
    "      Compress each disc the playlist names (with the options above), then write\n"
    "      PLAYLIST (FORMAT).m3u beside it (with --output, into DIR) naming the new\n"
    "      files (Saga.m3u with --format chd gives Saga (chd).m3u). The playlist itself\n"
    "      is kept as it is, also with --delete-source.\n"
    "  decompress [--jobs N] [--output DIR] FILE|FOLDER...\n"
    "      Restore each compressed track (game.bin.ebz gives game.bin); for a sheet,\n"
    "      every compressed file it names; a CHD image game.chd gives game.cue and one\n"
    "      file per track, named and written as Redump does (\"game (Track 1).bin\", ...,\n"
    "      or game.bin for a disc of one track; CR LF line ends); a whole-image ECM\n"
    "      file game.bin.ecm gives game.bin. A sheet that keeps audio tracks as audio\n"
    "      files (game.cue naming Track 02.flac) gives each as a raw track (Track 02.bin)\n"
    "      and a sheet naming them, game (bin).cue (a sheet compress --audio flac\n"
    "      rewrote is itself given back naming the raw files). A CHD of an ISO image\n"
    "      gives game.iso. A PBP Game.pbp gives each disc as a sheet and track files\n"
    "      named as a CHD's are: Game.cue, Game (Disc 2).cue, ...\n"
    "  m3u [--force] FOLDER...\n"
    "      Write a playlist for each game of several discs in each FOLDER, named as\n"
    "      Redump names them: \"Game (USA) (Disc 1).cue\", \"Game (USA) (Disc 2).cue\"\n"
    "      give Game (USA).m3u, one disc a line (any image kind; of a disc's files the\n"
    "      sheet, else the CHD). An existing playlist is kept unless --force.\n"
    "  info [--json] IMAGE|FOLDER...\n"
    "      Show the kind of image, its files, its tracks (number, type, start, end and\n"
    "      length, then the lead-out) and the file and format behind each track.\n"
    "      {unchecked} files are said to carry no checksum. A playlist (.m3u)\n"
    "      given to info, verify or hash stands for every disc it names: one block\n"
    "      each, headed \"Disc N of PLAYLIST: FILE\" (hash --dat: one verdict each);\n"
    "      so does a PBP of several discs (\"Disc N of GAME.pbp\").\n"
    "  verify [--json] [--jobs N] IMAGE|FOLDER...\n"
    "      Read every sector once and report each damaged block or hunk with the disc\n"
    "      times of its sectors (every one, not only the first); for a sheet, every\n"
    "      file it names. A CHD's stored raw and overall SHA-1 (metadata included) are\n"
    "      compared with what it restores, and a child's parent SHA-1 with what the\n"
    "      parent's data gives; a whole-image ECM file's end checksum is checked. Mode 1\n"
    "      and Mode 2 Form 1 sectors whose EDC/ECC do not match are a warning (a count\n"
    "      and the first times): a bad dump, or a copy protection's on purpose. {unchecked, wrapped}\n"
    "      carry no checksum of their own: what the sectors carry is checked.\n"
    "  hash [--dat DATFILE] [--json] [--jobs N] DISC|FOLDER...\n"
    "      Size, CRC32, MD5 and SHA-1 of the raw bytes of each file of each DISC (a\n"
    "      sheet, its track files, a CloneCD disc's .sub; compressed files, CHD tracks\n"
    "      and .ecm images restored on the fly, a sheet's audio files decoded, each as\n"
    "      the raw .bin it stands for). With --dat, each DISC is judged on its own\n"
    "      against a Redump-style XML database, read once: \"GAME: matches\" (with a\n"
    "      line for a file that matches under another name), \"GAME: differs: FILE\n"
    "      (crc ..., the DAT has ...)\", \"GAME: missing FILE\", \"DISC: not in the\n"
    "      DAT\" or \"DISC: unreadable: ...\"; then \"N discs: N match, N differ, N not\n"
    "      in the DAT, N unreadable\".\n"
    "  formats\n"
    "      List the compressed track formats, one a line in four fields separated\n"
    "      by a tab: the name --format takes, the extension, the sectors of a block,\n"
    "      and \"writes\" or \"reads only\" (whether this build can write it).\n"
    "  sample FILE [--sectors N]\n"
    "      Write a made-up PlayStation-like track of N sectors (default 4500, one minute):\n"
    "      Mode 2 Form 1 data, Form 2 streams and CD audio, for trying the others out.\n"
    "\n"
    "Every command but m3u and sample takes folders (the discs in them, in every\n"
    "folder below; a file a sheet or playlist names is part of that disc, and each\n"
    "disc is taken once) and skips, with a line saying why, every FILE that is not a\n"
    "disc image (a playlist to compress or decompress, a subchannel file, text, a file\n"
    "whose size is not whole sectors; hash hashes any FILE given by name): such a\n"
    "file is never removed. info, verify and hash say what they found of each disc in\n"
    "the order the discs were given (in a folder: by name), whatever --jobs is, and\n"
    "--json gives one document for all of them. Before anything\n"
    "is written every output is known: a disc given twice is done once, two discs of\n"
    "one output are both left out, and an output that is a file the run reads (an\n"
    "input, the parent) is never written. An output there already from an earlier\n"
    "run is skipped (with --delete-source the raw files go once it reads back\n"
    "identical).\n"
    "\n"
    "Options:\n"
    "  --force         write outputs that exist already again; one is replaced only by\n"
    "                  a new one that reads back identical (else it is kept and the\n"
    "                  file is skipped with an error)\n"
    "  -q, --quiet     print errors alone (hash --dat: and the verdicts that are not\n"
    "                  matches); no progress\n"
    "      --json      info, verify and hash: one JSON document on standard output\n"
    "                  instead of the lines (errors still on standard error): info\n"
    "                  {image, format, length, sectors, sheet, chd, files [{name, format,\n"
    "                  restoredBytes, checksum, note, index, blocks}], tracks [{number,\n"
    "                  type, start, end, length, file}], leadOut} (of a playlist:\n"
    "                  {playlist, discs [...]}; of several discs or a folder: {command,\n"
    "                  discs [{image, playlist, ...}]}); verify {images [{image, files [{file,\n"
    "                  format, sectors, status, checksum, note, damaged [{first, last,\n"
    "                  unit, where, fault}], sha1 [{what, file, stored, computed,\n"
    "                  matches}], endChecksumMatches, edcEccMismatches {count, first}}],\n"
    "                  error, status}], status}; hash {dat, discs [{disc, playlist, files\n"
    "                  [{name, size, crc32, md5, sha1, from}], missing, errors, verdict,\n"
    "                  game, problems, notes}], summary {match, differ, notInDat,\n"
    "                  unreadable}, status}\n"
    "  --jobs N        compress, decompress, verify and hash: discs done at once\n"
    "                  (default: enough to keep every core busy); on a terminal one\n"
    "                  progress line for the whole run, elsewhere a line per file as\n"
    "                  its work starts\n"
    "  -o, --output DIR  write the outputs into DIR (made if it is not there),\n"
    "                  not beside their inputs\n"
    "  -v, --verbose   also print the plug-in's messages as \"KestrumCDR: ...\" lines\n"
    "  -h, --help      show this help\n"
    "      --version   show the version (the plug-in's, which comes with it)\n"
    "\n"
    "Outputs are written under a temporary name and renamed into place when complete:\n"
    "a failure or Ctrl-C leaves no partial file and existing files untouched. A temporary\n"
    "(OUTPUT.kestrum-XXXXXX) left by a run that was killed is removed by the next run that\n"
    "writes OUTPUT, once no running process holds it.\n"
    "Exit status: 0 on success (outputs there already included), 1 on a failure or when\n"
    "a FILE was skipped, 2 on a usage error, 130 when interrupted.\n"
    "verify: 0 nothing damaged (warnings aside), 1 damage, a SHA-1 that does not match\n"
    "or a file that cannot be read. hash --dat: 0 every disc matches, 1 some differ or\n"
    "are not in the DAT, 2 a file could not be read or the DAT is bad.\n";

// The advice on which format to write names those this build can write alone.
bool fast(const CompressedFormat& row) { return row.writable && row.choice == FormatChoice::fast; }
// As in fast, writable is required, so a format this build can only read is not recommended for
// writing. A row holds one choice value, so no row passes both tests and the two lists in the
// advice cannot share a row.
bool ecmOnly(const CompressedFormat& row) { return row.writable && row.choice == FormatChoice::ecmOnly; }
// Unlike the two above, this does not test writable: the placeholders it fills stand in the
// paragraphs on info and verify, which read files, so a format that this build cannot write
// belongs in the list as well.
bool unchecked(const CompressedFormat& row) { return !row.carriesChecksum(); }

// Takes the predicate as a plain function pointer, so that the very function handed to
// compressedFormatNames can be handed here too and the count speaks of the same rows as the list
// of names. When no row passes, the result is 0, which usageText words as a plural.
size_t countOf(bool (*keep)(const CompressedFormat&)) {
  size_t count = 0;
  for (const auto& row : compressedFormats()) count += keep(row) ? 1 : 0;
  return count;
}

// Edits text in place and changes the first occurrence only, so a placeholder used twice in the
// template would need two calls. The name is matched exactly, braces and case included; the braces
// of the JSON outlines under --json stay as they are because no placeholder is spelled like them.
// Lines are not wrapped again afterwards: a list longer than its placeholder makes its line
// longer.
void replace(std::string& text, const std::string& name, const std::string& by) {
  const size_t at = text.find(name);
  // Without the test, a name that is not found would pass npos as the position, and
  // std::string::replace throws std::out_of_range for that. With it the text is left alone, so a
  // placeholder misspelt on either side raises no error and shows up as it is in the printed help.
  // The length removed is that of the name, whatever the length of by: for {default}, nine
  // characters go.
  if (at != std::string::npos) text.replace(at, name.size(), by);
}

}  // namespace

// The replacements do not depend on their order as long as no format name contains a placeholder,
// because no placeholder is part of another. A new placeholder should keep to that, and needs its
// own call here.
std::string usageText() {
  std::string text = kUsage;
  // This placeholder has no braces, so it relies on case and position: the search passes over
  // "formats" in small letters and finds the value of --format in the first compress line. The
  // same capitals put earlier in the template would be replaced instead. Both separators are a
  // bar, so the last name is joined like the others: a, b and c give a|b|c.
  replace(text, "FORMATS", compressedFormatNames("|", "|", false, true));
  replace(text, "{default}", defaultCompressedFormat().name());
  // The singular is for exactly one row. One name X reads "X is many times faster", two read "X
  // and Y are many times faster"; the verb is part of the placeholder because it changes with the
  // list.
  const bool oneFast = countOf(fast) == 1;
  replace(text, "{fast are}", compressedFormatNames(", ", " and ", false, fast) + (oneFast ? " is" : " are"));
  // Counted apart from the fast formats, since the two lists can differ in length: with two fast
  // formats and one of these, the same sentence needs "are" for the first and "only removes" for
  // the second.
  const bool oneEcmOnly = countOf(ecmOnly) == 1;
  replace(text, "{ecm-only removes}",
          compressedFormatNames(", ", " and ", false, ecmOnly) + (oneEcmOnly ? " only removes" : " only remove"));
  // Matches the info paragraph alone: the closing brace must follow the word at once, and in the
  // verify paragraph a comma does. No verb is chosen here, because "files are said" suits one name
  // as well as several.
  replace(text, "{unchecked}", compressedFormatNames(", ", " and ", true, unchecked));
  // Where the line breaks before the last name, as the paragraph is wrapped.
  std::string wrapped = compressedFormatNames(", ", "\n      and ", true, unchecked);
  // With fewer than two names the last separator is not used, so the list brings no line break of
  // its own. The break that the replacement below takes out of the template is then put back here,
  // with five of its six spaces.
  if (wrapped.find('\n') == std::string::npos) wrapped += "\n     ";
  // The template has a line break and six spaces after this placeholder; the pattern takes the
  // break and five of them, leaving one space before "carry". Two names give "X", a break, then "
  // and Y carry"; one name gives "X", a break, then "      carry". Either way the new line is
  // indented by six like the rest of the paragraph. Changing the indent in the template means
  // changing the spaces here, in the separator and in the line above together.
  replace(text, "{unchecked, wrapped}\n     ", wrapped);
  // The text ends with the template's own line break, so the caller can print it with fputs, which
  // adds none.
  return text;
}

}  // namespace kestrum::cli
