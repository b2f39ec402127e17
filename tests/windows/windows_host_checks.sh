#!/usr/bin/env bash
# The Windows plug-in under Wine: a stand-in host loads each cdrkestrum.dll (32- and 64-bit)
# and checks exports, TOC, sectors (also of a PBP), subchannel Q, status, CD audio through the SDL2 linked into
# the DLL (its disk driver), a disc whose audio tracks are a WAV and a FLAC file and one whose
# are an MP3 and an Ogg file sox wrote (the sectors the Linux build decodes), the registry
# settings and unloading; every file imports Windows' own DLLs alone; kestrum.exe compresses
# and restores tracks byte for byte as the Linux tool does, and hashes the discs as it does. Every failure is a "FAILED:" line and the exit status
# is 1; a Wine run that hangs is stopped after a time limit and fails.
# Where this kernel cannot run 32-bit programs, the 32-bit runs go to the emulated machine of
# scripts/guest/ (everything else is prepared here first): in a boot of their own, or, with
# KESTRUM_GUEST_JOBS naming a file, as a line added to it for windows_32bit_checks.sh to run
# in one boot with the other 32-bit checks.
# Usage: windows_host_checks.sh SOURCE LINUX_BUILD WINDOWS_BUILD [SYMBOLS_BUILD]
#   SYMBOLS_BUILD: the same build with its symbols, for the static checks of the 32-bit
#   exports when WINDOWS_BUILD holds stripped copies (the zip's); default WINDOWS_BUILD
#        windows_host_checks.sh --run-32bit WORK   (the 32-bit runs of a prepared WORK folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine_prefix.sh"
run_32bit_only=0
if [ "${1:-}" = --run-32bit ]; then
  run_32bit_only=1; work="$2"
else
  source_dir="$1"; linux_build="$(cd "$2" && pwd)"; windows_build="$(cd "$3" && pwd)"; symbols_build="${4:-$3}"
  work="$(mktemp -d)"
fi
# One Wine prefix for the whole run, made once, with one wineserver kept alive until the end
# (-p): each wine command then starts in about a second. Wine's .NET and HTML engines are
# switched off, so making the prefix never waits for their installers.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KESTRUMCDR_HEADLESS=1
keep_work=0
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ "$keep_work" = 1 ] || [ "$run_32bit_only" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
started=$SECONDS
step() { echo "[$((SECONDS - started)) s] $*"; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

winpath() { echo "Z:${1//\//\\}"; }
wine64_cmd="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wine32_cmd="$(command -v wine || echo /usr/lib/wine/wine)"
[ -x "$wine64_cmd" ] || { echo "FAILED: wine64 is not installed"; exit 1; }
images="$work/images"

# A Wine run with a time limit: a plug-in that hangs the host fails instead of stalling CI.
# The emulated machine runs everything many times slower.
limit="${KESTRUM_WINE_TIME_LIMIT:-$([ "$run_32bit_only" = 1 ] && echo 1500 || echo 300)}"
run_wine() {  # run_wine WINE LABEL EXE ARGS...
  local wine="$1" label="$2"
  shift 2
  local status=0
  timeout "$limit" "$wine" "$@" >"$work/$label.out" 2>"$work/$label.err" || status=$?
  if [ "$status" != 0 ]; then
    fail "$label (exit status $status$([ "$status" = 124 ] && echo ", stopped after $limit s"))"
    cat "$work/$label.out"
    tail -20 "$work/$label.err"
    return 1
  fi
}

# The stand-in host under each encoding, no SDL2.dll anywhere: the SDL2 linked into the DLL
# plays through its disk driver into a file the host compares with track 2. Then with no sound
# device at all (a driver SDL does not have): the disc is served and the player's absence is
# said once, after the host has asked for a play, never at an open.
check_arch() {  # check_arch ARCH WINE
  local arch="$1" wine="$2"
  [ ! -e "$work/$arch/SDL2.dll" ] || fail "an SDL2.dll is beside the $arch host"
  export SDL_AUDIODRIVER=disk
  for host in host tester; do
    export SDL_DISKAUDIOFILE
    SDL_DISKAUDIOFILE="$(winpath "$work/$arch-$host.raw")"
    if run_wine "$wine" "$arch-$host" "$work/$arch/$host.exe" "$(winpath "$work/$arch/cdrkestrum.dll")" "$(winpath "$images")"; then
      # Its last line, in Windows line ends.
      grep -qE "^$host: 0 failures"$'\r'"?\$" "$work/$arch-$host.out" || fail "$arch $host did not report its checks"
      ! grep -q "cannot play CD audio itself" "$work/$arch-$host.err" || fail "$arch $host: the player was said to be missing"
    fi
  done
  if run_wine "$wine" "$arch-names" "$work/$arch/host.exe" "$(winpath "$work/$arch/cdrkestrum.dll")" "$(winpath "$images")" names; then
    grep -qE "^names: 0 failures"$'\r'"?\$" "$work/$arch-names.out" || fail "$arch: names outside the ANSI code page"
  fi
  export SDL_AUDIODRIVER=kestrum-no-such-device
  if run_wine "$wine" "$arch-nodevice" "$work/$arch/host.exe" "$(winpath "$work/$arch/cdrkestrum.dll")" \
    "$(winpath "$images")" nodevice; then
    local said asked
    said="$(grep -c "cannot play CD audio itself" "$work/$arch-nodevice.err" || true)"
    [ "$said" = 1 ] || fail "$arch without a sound device: the player's absence was said $said times, not once"
    said="$(grep -n "cannot play CD audio itself" "$work/$arch-nodevice.err" | head -n 1 | cut -d: -f1)"
    asked="$(grep -n "^host: asking the player to play" "$work/$arch-nodevice.err" | head -n 1 | cut -d: -f1)"
    [ -n "$said" ] && [ -n "$asked" ] && [ "$said" -gt "$asked" ] ||
      fail "$arch without a sound device: the player's absence was said before a play was asked for (line ${said:-none}, play at ${asked:-none})"
  fi
  unset SDL_AUDIODRIVER SDL_DISKAUDIOFILE
  local off
  off="$(grep -h "samples of track 2 within" "$work/$arch-host.err" 2>/dev/null | sed 's/.*lossy.cue: //' | tr -d '\r' || true)"
  [ -z "$off" ] || step "$arch: the MP3 track of lossy.cue: $off"
  step "$arch plug-in checked under Wine"
}

if [ "$run_32bit_only" = 1 ]; then
  wineserver -p
  check_arch i686 "$wine32_cmd"
  [ "$failures" = 0 ] && echo "Windows host checks of the 32-bit DLL passed (BCD and plain hosts, no sound device)"
  exit "$((failures != 0))"
fi
for f in i686/cdrkestrum.dll x86_64/cdrkestrum.dll x86_64/kestrum.exe; do
  [ -f "$windows_build/$f" ] || { echo "FAILED: $windows_build/$f was not built"; exit 1; }
done
# Each file carries its version resource (shown in its Properties): a resource section with the
# version's strings, as windres made them from cmake/version.rc.in.
version="$(sed -n 's/^project(KestrumCDR VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")"
for f in i686/cdrkestrum.dll x86_64/cdrkestrum.dll x86_64/kestrum.exe; do
  x86_64-w64-mingw32-objdump -h "$windows_build/$f" | grep -q '\.rsrc' || fail "$f has no resource section"
  strings -el "$windows_build/$f" >"$work/strings.txt"
  grep -A1 -x FileVersion "$work/strings.txt" | grep -qx "$version" || fail "$f carries no FileVersion $version"
  grep -A1 -x OriginalFilename "$work/strings.txt" | grep -qx "$(basename "$f")" ||
    fail "$f carries no OriginalFilename $(basename "$f")"
done
# Each file imports Windows' own DLLs alone: every library it needs (libsndfile and its codecs,
# SDL2, zlib, ...) is linked inside it.
for f in i686/cdrkestrum.dll x86_64/cdrkestrum.dll x86_64/kestrum.exe; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$windows_build/$f" | awk '/DLL Name:/ {print tolower($3)}'); do
    case "$dll" in
      advapi32.dll | comctl32.dll | comdlg32.dll | gdi32.dll | kernel32.dll | msvcrt.dll | ole32.dll | shell32.dll | \
        shlwapi.dll | user32.dll | winmm.dll) ;;
      *) fail "$f imports $dll, which is not one of Windows' own DLLs" ;;
    esac
  done
done
# 32-bit Wine needs a kernel that runs 32-bit Linux programs. Where it does not ("Exec
# format error"), the 32-bit DLL gets the static checks below only, and the run says so.
wine32_ok=0
if /usr/lib/wine/wine --version >/dev/null 2>&1; then wine32_ok=1; fi

mkdir -p "$WINEPREFIX"
wineserver -p
"$wine64_cmd" wineboot -i >/dev/null 2>&1 || { echo "FAILED: wineboot could not make a Wine prefix"; exit 1; }
step "Wine prefix made"

# The stand-in host, with the same compilers as the plug-in.
for arch in i686 x86_64; do
  mkdir -p "$work/$arch"
  "$arch-w64-mingw32-g++-posix" -O1 -std=c++17 -static -o "$work/$arch/host.exe" \
    "$source_dir/tests/windows/StandInHost.cpp" -ladvapi32
  cp "$work/$arch/host.exe" "$work/$arch/tester.exe"
  cp "$windows_build/$arch/cdrkestrum.dll" "$work/$arch/"
done
step "stand-in host built"

# The images: a data track, an audio track, sheets around them and the five compressed forms,
# all written by the Linux tool.
mkdir -p "$images/packed"
kestrum="$linux_build/kestrum"
"$kestrum" sample "$images/sample.bin" --sectors 1000 >/dev/null
"$kestrum" sample "$images/audio.bin" --sectors 200 >/dev/null
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$images/single.cue"
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE "audio.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n' >"$images/multi.cue"
cat "$images/sample.bin" "$images/audio.bin" >"$images/disc.img"
printf '[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=1000\n' >"$images/disc.ccd"
# The same disc as a PBP, written by the tests' own writer.
"$linux_build/tests/make_pbp" "$images/disc.pbp" --disc SLUS_00594 "$images/disc.img" d0,a1000 ||
  fail "make_pbp did not write disc.pbp"
# Each format in a folder of its own, as the Linux tool writes it (DATA.FORMAT + DATA.FORMAT.index).
for format in ez ebz elzma elzo secm; do
  mkdir -p "$images/$format"
  cp "$images/sample.bin" "$images/$format/"
  "$kestrum" compress --format "$format" "$images/$format/sample.bin" >/dev/null
  rm "$images/$format/sample.bin"
  [ -f "$images/$format/sample.bin.$format.index" ] || fail "the Linux tool wrote no sample.bin.$format.index"
done
# The two-track sheet over .ez copies of its files: a decode-ahead worker and CD audio at once.
cp "$images/multi.cue" "$images/packed/"
cp "$images/sample.bin" "$images/audio.bin" "$images/packed/"
"$kestrum" compress --format ez "$images/packed/sample.bin" "$images/packed/audio.bin" >/dev/null
rm "$images/packed/sample.bin" "$images/packed/audio.bin"
# A disc of a .bin, a WAV and a FLAC file: track 2 is audio.bin as a WAV file, track 3 the last
# 100 sectors of sample.bin (other bytes than track 2's) as a FLAC file the Linux tool writes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
audio_files="$images/audiofiles"
mkdir -p "$audio_files/flac"
cp "$images/sample.bin" "$audio_files/"
tail -c $((100 * 2352)) "$images/sample.bin" >"$audio_files/audio3.bin"
bytes="$(stat -c %s "$images/audio.bin")"
# shellcheck disable=SC2059  # the formats are le32's escapes
{ printf 'RIFF'; printf "$(le32 $((bytes + 36)))"; printf 'WAVEfmt '; printf "$(le32 16)"; printf '\x01\x00\x02\x00'
  printf "$(le32 44100)"; printf "$(le32 176400)"; printf '\x04\x00\x10\x00data'; printf "$(le32 "$bytes")"
  cat "$images/audio.bin"; } >"$audio_files/audio.wav"
cp "$audio_files/audio3.bin" "$audio_files/flac/"
printf 'FILE "audio3.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' >"$audio_files/flac/audio3.cue"
"$kestrum" compress --audio flac "$audio_files/flac/audio3.cue" >/dev/null
mv "$audio_files/flac/audio3.flac" "$audio_files/"
rm -r "$audio_files/flac"
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE "audio.wav" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\nFILE "audio3.flac" FLAC\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n' >"$audio_files/audiofiles.cue"
"$kestrum" hash "$audio_files/audiofiles.cue" | grep -q "$(md5sum <"$images/audio.bin" | cut -c1-32)" ||
  fail "the Linux tool does not read the WAV file as audio.bin"
# A disc of a .bin, an MP3 and an Ogg Vorbis file, as sox writes them (LAME, libvorbis), and
# the sectors the Linux build decodes from them: its tool's decompress writes each as a raw
# track (linux2.bin, linux3.bin), for the stand-in host to compare the DLLs' reads with.
lossy="$images/lossy"
mkdir -p "$lossy"
cp "$images/sample.bin" "$lossy/"
sox -D -n -r 44100 -c 2 -b 16 "$lossy/tones.wav" synth 3.01 sine 440 sine 660 tremolo 3 40
sox "$lossy/tones.wav" "$lossy/track2.mp3"
sox "$lossy/tones.wav" "$lossy/track3.ogg" reverse
rm "$lossy/tones.wav"
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE "track2.mp3" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\nFILE "track3.ogg" OGG\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n' >"$lossy/lossy.cue"
"$kestrum" decompress "$lossy/lossy.cue" >/dev/null || fail "the Linux tool cannot decompress lossy.cue"
mv "$lossy/track2.bin" "$lossy/linux2.bin" && mv "$lossy/track3.bin" "$lossy/linux3.bin" ||
  fail "the Linux tool's decompress wrote no track2.bin and track3.bin"
rm -f "$lossy/lossy (bin).cue"
# Names outside the ANSI code page: a two-file disc of Japanese names, its sheet in UTF-8; and a
# Latin-1 name whose sheet is in the ANSI code page (Windows-1252), as older tools write it.
japanese="$images/日本語"
mkdir -p "$japanese" "$images/café"
cp "$images/sample.bin" "$japanese/ゲーム (Track 1).bin"
cp "$images/audio.bin" "$japanese/ゲーム (Track 2).bin"
printf 'FILE "ゲーム (Track 1).bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE "ゲーム (Track 2).bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n' \
  >"$japanese/ゲーム.cue"
cp "$images/sample.bin" "$images/café/Café.bin"
printf 'FILE "Caf\xe9.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$images/café/Café.cue"
step "images made"

# The 32-bit DLL's export table: undecorated names with their ordinals, and every export a
# __stdcall function that removes exactly its own arguments (each ret pops that many bytes).
expected_pops="PSEgetLibType:0 PSEgetLibName:0 PSEgetLibVersion:0 CDRinit:0 CDRshutdown:0 CDRopen:0 CDRclose:0
CDRconfigure:0 CDRabout:0 CDRtest:0 CDRgetTN:4 CDRgetTD:8 CDRreadTrack:4 CDRgetBuffer:0 CDRplay:4 CDRstop:0
CDRgetDriveLetter:0 CDRgetStatus:4 CDRgetBufferSub:0 CDRreadCDDA:16 CDRgetTE:16 CDRsetfilename:4 CD_Read:4 CD_Stop:0 CD_Play:4
CD_GetTD:8 CD_GetTN:4 CD_Open:0 CD_Close:0 CD_Wait:0 CD_Configure:0 CD_About:4 CD_GetSeek:0"
dll32="$symbols_build/i686/cdrkestrum.dll"
i686-w64-mingw32-objdump -p "$dll32" >"$work/dll32.headers"
base="$(awk '/Ordinal Base/ {b = $NF} END {print b}' "$work/dll32.headers")"
sed -n '/Ordinal\/Name Pointer/,/^$/p' "$work/dll32.headers" >"$work/dll32.exports"
# One pass over the disassembly: "FUNCTION@BYTES<TAB>ret operand" for every ret of an export.
i686-w64-mingw32-objdump -d "$dll32" | awk '
  /^[0-9a-f]+ <_[A-Za-z_]+@[0-9]+>:$/ { f = substr($2, 3, length($2) - 4); next }
  /^$/ { f = "" }
  f != "" && /\t(repz )?ret/ { sub(/.*\t(repz )?ret[a-z]* */, ""); print f "\tret " $0 }' >"$work/dll32.rets"
exports_seen=0
for entry in $expected_pops; do
  name="${entry%%:*}"; bytes="${entry##*:}"
  ordinal="$(sed -nE "s/^[[:space:]]+\[ *([0-9]+)\] $name\$/\1/p" "$work/dll32.exports")"
  wanted="$(awk -v n="$name" '$1 == n {print $2}' "$source_dir/src/plugin/cdrkestrum.def" | tr -d @)"
  if [ -z "$ordinal" ] || [ -z "$wanted" ] || [ "$((ordinal + base))" != "$wanted" ]; then
    fail "i686 export $name is at ordinal ${ordinal:+$((ordinal + base))}, not ${wanted:-(none in the .def file)}"
  fi
  rets="$(awk -F'\t' -v f="$name@$bytes" '$1 == f {print $2}' "$work/dll32.rets")"
  if [ "$bytes" = 0 ]; then good='^ret *$'; else good="^ret +\\\$0x$(printf %x "$bytes") *\$"; fi
  if [ -z "$rets" ] || grep -qvE "$good" <<<"$rets"; then
    fail "i686 $name does not return with ret $bytes: ${rets:-no function _$name@$bytes}"
  fi
  exports_seen=$((exports_seen + 1))
done
[ "$(grep -cE '^[[:space:]]+\[' "$work/dll32.exports")" = "$exports_seen" ] || fail "the i686 DLL exports more than the 33 functions"
step "32-bit DLL: $exports_seen exports checked statically"

check_arch x86_64 "$wine64_cmd"
if [ "$wine32_ok" = 1 ]; then
  check_arch i686 "$wine32_cmd"
  where_32bit="under Wine"
else
  # The prefix for the 32-bit runs: wine64 made it; the 32-bit half is linked in here.
  wineserver -k >/dev/null 2>&1 || true
  fill_syswow64 "$WINEPREFIX"
  if [ -n "${KESTRUM_GUEST_JOBS:-}" ]; then
    keep_work=1
    echo "host checks|bash $(printf %q "$here/windows_host_checks.sh") --run-32bit $(printf %q "$work")" >>"$KESTRUM_GUEST_JOBS"
    echo "NOTE: this kernel cannot run 32-bit programs: the 32-bit DLL's runs wait for the emulated machine"
    where_32bit="in the emulated machine (later)"
  else
    step "32-bit runs in the emulated machine"
    bash "$source_dir/scripts/guest/run-in-guest.sh" bash "$here/windows_host_checks.sh" --run-32bit "$work" ||
      fail "the 32-bit DLL in the emulated machine"
    where_32bit="in the emulated machine"
  fi
fi

# kestrum.exe writes the same files as the Linux tool, and restores the track.
kestrum_exe="$windows_build/x86_64/kestrum.exe"
for format in ez ebz elzma elzo secm; do
  exe="$work/exe/$format"
  mkdir -p "$exe/restore"
  cp "$images/sample.bin" "$exe/"
  run_wine "$wine64_cmd" "exe-compress-$format" "$kestrum_exe" compress --format "$format" "$(winpath "$exe/sample.bin")" || true
  for name in "sample.bin.$format" "sample.bin.$format.index"; do
    cmp -s "$images/$format/$name" "$exe/$name" || fail "kestrum.exe wrote another $name than the Linux tool"
  done
  cp "$images/$format"/* "$exe/restore/"
  run_wine "$wine64_cmd" "exe-decompress-$format" "$kestrum_exe" decompress "$(winpath "$exe/restore/sample.bin.$format")" || true
  cmp -s "$images/sample.bin" "$exe/restore/sample.bin" || fail "kestrum.exe did not restore the track from .$format"
  # What was compressed under Windows restores on Linux too.
  rm "$exe/sample.bin"
  "$kestrum" decompress "$exe/sample.bin.$format" >/dev/null 2>&1 && cmp -s "$images/sample.bin" "$exe/sample.bin" ||
    fail "the Linux tool cannot restore kestrum.exe's .$format"
done
[ -z "$(find "$work/exe" -name '*.kestrum-*')" ] || fail "kestrum.exe left temporary files behind"
# hash, hash --dat, --audio flac and --help: kestrum.exe says and writes what the Linux tool
# does for the same small collection (run in its folder with the same relative names; the
# only difference allowed is the CR of Windows console line ends).
collection="$work/collection"
mkdir -p "$collection"
cp "$images/sample.bin" "$images/audio.bin" "$images/single.cue" "$images/multi.cue" "$audio_files/audio.wav" \
  "$audio_files/audio3.flac" "$collection/"
cp "$audio_files/audiofiles.cue" "$collection/"
mkdir -p "$collection/lossy" && cp "$lossy/sample.bin" "$lossy"/track*.* "$lossy/lossy.cue" "$collection/lossy/"
mkdir -p "$collection/packed" && cp "$images/packed"/* "$collection/packed/"
"$kestrum" compress --format chd "$collection/multi.cue" >/dev/null 2>&1 && mv "$collection/multi.chd" "$collection/disc.chd"
printf 'FILE "audio.bin" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' >"$collection/crlf.cue"
# A DAT with the good single-track disc, the two-track disc with a wrong CRC for track 2, and
# nothing for the others.
rom() {  # rom NAME FILE
  "$kestrum" hash "$2" | awk -v n="$1" 'NR == 1 {printf "    <rom name=\"%s\" size=\"%s\" crc=\"%s\" md5=\"%s\" sha1=\"%s\"/>\n", n, $3, $5, $7, $9}'
}
{
  echo '<?xml version="1.0"?>'
  echo '<datafile>'
  echo '  <game name="Single (Europe)">'; rom sample.bin "$collection/sample.bin"; echo '  </game>'
  echo '  <game name="Multi (Europe)">'; rom sample.bin "$collection/sample.bin"
  rom audio.bin "$collection/audio.bin" | sed 's/crc="[0-9a-f]*"/crc="00000000"/'; echo '  </game>'
  echo '</datafile>'
} >"$collection/test.dat"
same_as_linux() {  # same_as_linux LABEL ARGS...: the tool's words and status, on both systems
  local label="$1" linux_status=0 windows_status=0
  shift
  (cd "$collection" && "$kestrum" "$@" >"$work/$label.linux" 2>&1) || linux_status=$?
  (cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" "$@" 2>&1 | tr -d '\r' >"$work/$label.windows"; exit "${PIPESTATUS[0]}") ||
    windows_status=$?
  if [ "$linux_status" != "$windows_status" ] || ! cmp -s "$work/$label.linux" "$work/$label.windows"; then
    fail "kestrum.exe $* (status $windows_status) differs from the Linux tool (status $linux_status):"
    diff "$work/$label.linux" "$work/$label.windows" | head -20
  fi
}
for disc in single.cue multi.cue audiofiles.cue lossy/lossy.cue packed/multi.cue disc.chd; do
  label="hash-${disc//\//-}"
  same_as_linux "$label" hash "$disc"
  same_as_linux "$label-dat" hash --dat test.dat "$disc"
done
# A PBP of two discs (data and audio tracks, stored and deflated blocks), written by the tests'
# writer: read by kestrum.exe as by the Linux tool.
"$linux_build/tests/make_pbp" "$collection/Saga.pbp" --alternating --pattern d200,a170,a37 0 --pattern d90 5000 ||
  fail "make_pbp did not write Saga.pbp"
same_as_linux hash-pbp hash Saga.pbp
same_as_linux info-pbp info Saga.pbp
# verify's progress lines go to standard error, in no fixed order with its results: the results alone.
found="$(cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" verify Saga.pbp 2>/dev/null | tr -d '\r' | grep -c "no damage found" || true)"
[ "$found" = 2 ] || fail "kestrum.exe verify Saga.pbp found $found sound discs, not 2"
grep -q "Saga (Disc 2).bin" "$work/hash-pbp.windows" || fail "kestrum.exe hash did not read disc 2 of Saga.pbp"
same_as_linux hash-dat-all hash --dat test.dat single.cue multi.cue audiofiles.cue lossy/lossy.cue packed/multi.cue disc.chd
# The hashes of the lossy disc's tracks are those of the sectors the Linux build decodes.
for t in 2 3; do
  grep -q "track$t.bin .*md5 $(md5sum <"$lossy/linux$t.bin" | cut -c1-32) " "$work/hash-lossy-lossy.cue.windows" ||
    fail "kestrum.exe hash lossy.cue: track $t is not the Linux build's linux$t.bin"
done
grep -q "Single (Europe)" "$work/hash-single.cue-dat.linux" || fail "the Linux tool did not match single.cue with its DAT"
same_as_linux help --help
# Names outside the ANSI code page as arguments and in what is printed, and files written
# under such names: the same as the Linux tool's.
mkdir -p "$collection/日本語"
cp "$japanese"/* "$collection/日本語/"
same_as_linux hash-japanese hash "日本語/ゲーム.cue"
same_as_linux info-japanese info "日本語/ゲーム.cue"
grep -q "ゲーム (Track 2).bin" "$work/hash-japanese.windows" || fail "kestrum.exe hash did not print the Japanese names"
(cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" compress --format ez "日本語/ゲーム.cue" >/dev/null 2>&1) ||
  fail "kestrum.exe compress of a disc with Japanese names"
cmp -s "$collection/日本語/ゲーム (Track 2).bin.ez" <("$kestrum" compress --format ez "$japanese/ゲーム (Track 2).bin" >/dev/null 2>&1 &&
  cat "$japanese/ゲーム (Track 2).bin.ez") || fail "kestrum.exe wrote another ゲーム (Track 2).bin.ez than the Linux tool"
rm "$collection/日本語/ゲーム (Track 1).bin" "$collection/日本語/ゲーム (Track 2).bin"
(cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" decompress "日本語/ゲーム.cue" >/dev/null 2>&1) ||
  fail "kestrum.exe decompress of a disc with Japanese names"
cmp -s "$collection/日本語/ゲーム (Track 1).bin" "$images/sample.bin" || fail "kestrum.exe did not restore ゲーム (Track 1).bin"
# --audio flac keeps a sheet's audio file as FLAC; decompressing gives the raw track back with
# a (bin).cue in the sheet's own CR LF line ends.
(cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" compress --format ez --audio flac crlf.cue >/dev/null 2>&1) ||
  fail "kestrum.exe compress --audio flac crlf.cue"
cmp -s "$collection/crlf (flac).cue" <(printf 'FILE "audio.flac" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n') ||
  fail "kestrum.exe wrote another crlf (flac).cue"
[ "$("$kestrum" hash "$collection/crlf (flac).cue" | awk 'NR == 1 {print $9}')" = "$(sha1sum <"$images/audio.bin" | cut -c1-40)" ] ||
  fail "the FLAC file kestrum.exe wrote does not hold audio.bin"
mv "$collection/audio.bin" "$collection/audio.bin.kept"
(cd "$collection" && timeout 120 "$wine64_cmd" "$kestrum_exe" decompress "crlf (flac).cue" >/dev/null 2>&1) ||
  fail "kestrum.exe decompress of the FLAC sheet"
cmp -s "$collection/audio.bin" "$collection/audio.bin.kept" || fail "kestrum.exe did not restore audio.bin from its FLAC file"
cmp -s "$collection/crlf (flac) (bin).cue" "$collection/crlf.cue" || fail "kestrum.exe's (bin).cue is not the CR LF sheet"
step "kestrum.exe checked"

if [ "$failures" != 0 ]; then
  echo "Windows host checks: $failures FAILED"
  exit 1
fi
echo "Windows host checks passed (x86_64 under Wine, i686 statically and $where_32bit; BCD and plain hosts; kestrum.exe)"
