#!/usr/bin/env bash
# The Windows plug-in under Wine: a stand-in host loads each cdrkestrum.dll (32- and 64-bit)
# and checks exports, TOC, sectors, subchannel Q, status, CD audio through a stand-in
# SDL2.dll and the registry settings; kestrum.exe compresses and restores tracks byte for
# byte as the Linux tool does.
# Usage: windows_host_checks.sh SOURCE LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
source_dir="$1"; linux_build="$2"; windows_build="$3"
work="$(mktemp -d)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" KESTRUMCDR_HEADLESS=1
winpath() { echo "Z:${1//\//\\}"; }
wine64_cmd="$(command -v wine64 || echo /usr/lib/wine/wine64)"
# 32-bit Wine needs a kernel that runs 32-bit Linux programs; where it does not, the 32-bit DLL
# gets the static checks below only, and this says so.
wine32_ok=0
if /usr/lib/wine/wine --version >/dev/null 2>&1; then wine32_ok=1; fi

# The stand-in host and SDL2.dll, with the same compilers as the plug-in.
for arch in i686 x86_64; do
  mkdir -p "$work/$arch/nosdl"
  "$arch-w64-mingw32-g++-posix" -O1 -std=c++17 -static -o "$work/$arch/host.exe" \
    "$source_dir/tests/windows/StandInHost.cpp" -ladvapi32
  "$arch-w64-mingw32-g++-posix" -O1 -std=c++17 -static -shared -o "$work/$arch/SDL2.dll" \
    "$source_dir/tests/windows/StandInSdl.cpp"
  cp "$work/$arch/host.exe" "$work/$arch/tester.exe"
  cp "$work/$arch/host.exe" "$work/$arch/nosdl/host.exe"
  cp "$windows_build/$arch/cdrkestrum.dll" "$work/$arch/"
  cp "$windows_build/$arch/cdrkestrum.dll" "$work/$arch/nosdl/"
done

# The images: a data track, an audio track, sheets around them and the five compressed forms.
images="$work/images"
mkdir -p "$images"
kestrum="$linux_build/kestrum"
"$kestrum" sample "$images/sample.bin" --sectors 1000 >/dev/null
"$kestrum" sample "$images/audio.bin" --sectors 200 >/dev/null
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$images/single.cue"
printf 'FILE "sample.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE "audio.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n' >"$images/multi.cue"
cat "$images/sample.bin" "$images/audio.bin" >"$images/disc.img"
printf '[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 1=1000\n' >"$images/disc.ccd"
# Each format in a folder of its own: every format's index file is sample.bin.track.
for format in ez ebz elzma elzo secm; do
  mkdir -p "$images/$format"
  cp "$images/sample.bin" "$images/$format/"
  "$kestrum" compress --format "$format" "$images/$format/sample.bin" >/dev/null 2>&1
  rm "$images/$format/sample.bin"
done

status=0

# The 32-bit DLL's export table: undecorated names with their ordinals, and every export a
# __stdcall function that removes exactly its own arguments (each ret pops that many bytes).
expected_pops="PSEgetLibType:0 PSEgetLibName:0 PSEgetLibVersion:0 CDRinit:0 CDRshutdown:0 CDRopen:0 CDRclose:0
CDRconfigure:0 CDRabout:0 CDRtest:0 CDRgetTN:4 CDRgetTD:8 CDRreadTrack:4 CDRgetBuffer:0 CDRplay:4 CDRstop:0
CDRgetDriveLetter:0 CDRgetStatus:4 CDRgetBufferSub:0 CDRreadCDDA:16 CDRgetTE:16 CD_Read:4 CD_Stop:0 CD_Play:4
CD_GetTD:8 CD_GetTN:4 CD_Open:0 CD_Close:0 CD_Wait:0 CD_Configure:0 CD_About:4 CD_GetSeek:0"
dll32="$windows_build/i686/cdrkestrum.dll"
exports="$(i686-w64-mingw32-objdump -p "$dll32" | sed -n '/Ordinal\/Name Pointer/,/^$/p')"
base="$(i686-w64-mingw32-objdump -p "$dll32" | awk '/Ordinal Base/ {b = $NF} END {print b}')"
disassembly="$(i686-w64-mingw32-objdump -d "$dll32")"
for entry in $expected_pops; do
  name="${entry%%:*}"; bytes="${entry##*:}"
  ordinal="$(grep -E "^[[:space:]]+\[ *[0-9]+\] $name\$" <<<"$exports" | sed -E 's/.*\[ *([0-9]+)\].*/\1/')"
  wanted="$(awk -v n="$name" '$1 == n {print $2}' "$source_dir/src/plugin/cdrkestrum.def" | tr -d @)"
  if [ -z "$ordinal" ] || [ "$((ordinal + base))" != "$wanted" ]; then
    echo "FAILED: i686 export $name is not at ordinal $wanted"; status=1
  fi
  rets="$(awk -v f="<_$name@$bytes>:" '$0 ~ f {on=1; next} on && /^$/ {exit} on && /\tret/ {print}' <<<"$disassembly")"
  if [ "$bytes" = 0 ]; then good='ret *$'; else good="ret +\\\$0x$(printf %x "$bytes")"; fi
  if [ -z "$rets" ] || grep -qvE "$good" <<<"$rets"; then
    echo "FAILED: i686 $name does not return with ret $bytes: ${rets:-no function _$name@$bytes}"; status=1
  fi
done

arches=(x86_64)
if [ "$wine32_ok" = 1 ]; then arches=(i686 x86_64); else
  echo "NOTE: this kernel cannot run 32-bit Wine: the 32-bit DLL was checked statically only"
fi
for arch in "${arches[@]}"; do
  wine=(wine); [ "$arch" = x86_64 ] && wine=("$wine64_cmd")
  for host in host tester; do
    if ! "${wine[@]}" "$work/$arch/$host.exe" "$(winpath "$work/$arch/cdrkestrum.dll")" "$(winpath "$images")" \
      >"$work/$arch-$host.out" 2>"$work/$arch-$host.err"; then
      echo "FAILED: $arch $host"; cat "$work/$arch-$host.out"; tail -20 "$work/$arch-$host.err"; status=1
    fi
  done
  if ! "${wine[@]}" "$work/$arch/nosdl/host.exe" "$(winpath "$work/$arch/nosdl/cdrkestrum.dll")" "$(winpath "$images")" nosdl \
    >"$work/$arch-nosdl.out" 2>"$work/$arch-nosdl.err" || ! grep -q "SDL_Init" "$work/$arch-nosdl.err"; then
    echo "FAILED: $arch without SDL2.dll"; cat "$work/$arch-nosdl.out"; tail -5 "$work/$arch-nosdl.err"; status=1
  fi
done

# kestrum.exe writes the same files as the Linux tool, and restores the track.
for format in ez ebz elzma elzo secm; do
  exe="$work/exe/$format"
  mkdir -p "$exe/restore"
  cp "$images/sample.bin" "$exe/"
  "$wine64_cmd" "$windows_build/x86_64/kestrum.exe" compress --format "$format" "$(winpath "$exe/sample.bin")" \
    >/dev/null 2>&1 || { echo "FAILED: kestrum.exe compress --format $format"; status=1; }
  for name in "sample.bin.$format" sample.bin.track; do
    cmp -s "$images/$format/$name" "$exe/$name" || { echo "FAILED: kestrum.exe wrote another $name (.$format)"; status=1; }
  done
  cp "$images/$format"/* "$exe/restore/"
  "$wine64_cmd" "$windows_build/x86_64/kestrum.exe" decompress "$(winpath "$exe/restore/sample.bin.$format")" \
    >/dev/null 2>&1 || { echo "FAILED: kestrum.exe decompress .$format"; status=1; }
  cmp -s "$images/sample.bin" "$exe/restore/sample.bin" || { echo "FAILED: kestrum.exe restored another track from .$format"; status=1; }
done
[ "$status" = 0 ] && echo "Windows host checks passed (i686 and x86_64, BCD and plain hosts, kestrum.exe)"
exit "$status"
