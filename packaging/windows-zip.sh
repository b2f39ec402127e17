#!/usr/bin/env bash
# Makes the Windows zip from the two Windows builds: both plug-in DLLs, kestrum.exe, the
# README, the licence and a short text on where each DLL goes.
#   windows-zip.sh WIN32_BUILD WIN64_BUILD VERSION OUT_DIR
# WIN32_BUILD holds the i686 cdrkestrum.dll, WIN64_BUILD the x86-64 one (build-windows/i686
# and build-windows/x86_64 of scripts/build-windows.sh); kestrum.exe comes
# from WIN64_BUILD (else WIN32_BUILD). Refuses a DLL of the wrong kind, and a program that
# needs a DLL which Windows does not have itself (the zip would not work on a bare system).
# The zip's copies are stripped of symbols and debugging sections, as the Debian package's are.
set -euo pipefail
win32="$1" win64="$2" version="$3" out="$4"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"

die() { echo "windows-zip: $*" >&2; exit 1; }

# find_output DIR NAME: the one NAME in DIR or a folder just below it.
find_output() {
  local found
  found="$(find "$1" -maxdepth 2 -name "$2" -type f 2>/dev/null | sort)"
  [[ -n "$found" ]] || return 1
  [[ "$(wc -l <<<"$found")" -eq 1 ]] || die "more than one $2 in $1"
  echo "$found"
}

# check_binary FILE FORMAT: FILE is a Windows program of FORMAT (pei-i386 or pei-x86-64)
# that imports only DLLs of Windows itself.
check_binary() {
  local file="$1" format="$2" kind dll
  kind="$(objdump -f "$file" 2>/dev/null | sed -n 's/.*file format //p')"
  [[ "$kind" == "$format" ]] || die "$file is '${kind:-not a Windows program}', expected $format"
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
      comdlg32.dll | comctl32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll | ws2_32.dll | \
      winmm.dll | shlwapi.dll | imm32.dll | version.dll | uxtheme.dll | dwmapi.dll | msimg32.dll | \
      winspool.drv | setupapi.dll | bcrypt.dll | shcore.dll | opengl32.dll | ntdll.dll) ;;
      *) die "$file needs $dll, which Windows does not provide: link it in, or ship it" ;;
    esac
  done < <(objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
}

dll32="$(find_output "$win32" cdrkestrum.dll)" || die "no cdrkestrum.dll in $win32"
dll64="$(find_output "$win64" cdrkestrum.dll)" || die "no cdrkestrum.dll in $win64"
exe="$(find_output "$win64" kestrum.exe)" && exe_format=pei-x86-64 ||
  { exe="$(find_output "$win32" kestrum.exe)" && exe_format=pei-i386; } || die "no kestrum.exe in $win64 or $win32"
check_binary "$dll32" pei-i386
check_binary "$dll64" pei-x86-64
check_binary "$exe" "$exe_format"

name="kestrumcdr-$version-windows"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/32-bit" "$stage/$name/64-bit"
# strip_copy FILE FORMAT TO: TO is FILE without debugging sections, by the matching MinGW strip.
strip_copy() {
  local tool=x86_64-w64-mingw32-strip
  [[ "$2" == pei-i386 ]] && tool=i686-w64-mingw32-strip
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
  "$tool" --strip-all -o "$3" "$1" || die "$tool could not strip $1"
}
strip_copy "$dll32" pei-i386 "$stage/$name/32-bit/cdrkestrum.dll"
strip_copy "$dll64" pei-x86-64 "$stage/$name/64-bit/cdrkestrum.dll"
strip_copy "$exe" "$exe_format" "$stage/$name/kestrum.exe"
cp "$source_dir/README.md" "$source_dir/COPYING" "$stage/$name/"
bits="64-bit"
[[ "$exe_format" == pei-i386 ]] && bits="32-bit"
# Windows' own editor wants CR LF line ends.
sed 's/$/\r/' >"$stage/$name/Where the DLLs go.txt" <<TEXT
KestrumCDR $version for Windows: a CD-ROM plug-in that plays disc images

32-bit\\cdrkestrum.dll   for emulators that are 32-bit programs
64-bit\\cdrkestrum.dll   for emulators that are 64-bit programs

Copy the one that matches your emulator into the emulator's plug-in folder (usually
the folder named "plugins" beside the emulator's .exe), then choose
"KestrumCDR Image Driver" as the CD-ROM plug-in in the emulator's configuration.
A 32-bit emulator cannot load the 64-bit DLL, nor a 64-bit emulator the 32-bit one;
if the emulator does not list the plug-in, take the other DLL. While a 32-bit
program runs, Task Manager shows "(32 bit)" after its name.

CD audio plays through SDL2, which the plug-in carries inside: no SDL2.dll is needed.
Where Windows has no sound device the plug-in says so once, when a game asks it to
play CD audio (emulators that play CD audio themselves never need it).

kestrum.exe ($bits) is the command that compresses, restores and checks tracks; it
does not go into the plug-in folder. Run "kestrum --help" in a command prompt.

README.md describes the image formats and the settings; COPYING is the licence.
TEXT
mkdir -p "$out"
zip_path="$(cd "$out" && pwd)/$name.zip"
rm -f "$zip_path"
(cd "$stage" && zip -qr -X "$zip_path" "$name")
echo "$zip_path"
