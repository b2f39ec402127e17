#!/usr/bin/env bash
# The Windows zip step, on small DLLs and programs made here with the MinGW compilers in
# place of the Windows builds: the zip's files (each build's, stripped, exports kept), the
# text on where each DLL goes, and the refusals: swapped builds, and a program needing a DLL
# Windows does not have.
#   windows_zip.sh SOURCE_DIR I686_CC X86_64_CC
set -uo pipefail
source_dir="$1" cc32="$2" cc64="$3"
zip_step="$source_dir/packaging/windows-zip.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

echo 'int __declspec(dllexport) CDRinit(void) { return BITS; }' >plugin.c
echo 'int main(void) { return 0; }' >tool.c
echo 'int helper(void); int __declspec(dllexport) CDRinit(void) { return helper(); }' >needs.c
echo 'int __declspec(dllexport) helper(void) { return 1; }' >helper.c
mkdir -p win32 win64 bad
"$cc32" -g -DBITS=32 -shared -o win32/cdrkestrum.dll plugin.c &&
  "$cc64" -g -DBITS=64 -shared -o win64/cdrkestrum.dll plugin.c &&
  "$cc64" -g -o win64/kestrum.exe tool.c &&
  "$cc64" -shared -o bad/libhelper-1.dll helper.c &&
  "$cc64" -shared -o bad/cdrkestrum.dll needs.c -Lbad -lhelper-1 && cp win64/kestrum.exe bad/ ||
  { echo "FAIL: the MinGW compilers did not build the stand-ins"; exit 1; }

# The zip of two good builds.
if zip="$(bash "$zip_step" win32 win64 9.8.7 out 2>err.txt)"; then
  [[ "$zip" == "$work/out/kestrumcdr-9.8.7-windows.zip" ]] || fail "the zip is '$zip'"
  unzip -Z1 "$zip" | grep -v '/$' | sort >listing.txt
  printf '%s\n' "32-bit/cdrkestrum.dll" "64-bit/cdrkestrum.dll" COPYING README.md \
    "Where the DLLs go.txt" kestrum.exe | sed 's|^|kestrumcdr-9.8.7-windows/|' | sort >expected.txt
  diff -u expected.txt listing.txt || fail "the zip holds other files"
  unzip -q "$zip" -d unpacked
  root=unpacked/kestrumcdr-9.8.7-windows
  # Each file is its build's, stripped: the same code and exports, no debugging sections.
  while read -r built zipped format; do
    objdump -f "$root/$zipped" | grep "file format $format" >/dev/null || fail "$zipped is not $format"
    objdump -h "$root/$zipped" | grep '\.debug' >/dev/null && fail "$zipped keeps debugging sections"
    objdump -h "$built" | grep '\.debug' >/dev/null || fail "the stand-in $built has no debugging sections to strip"
    cmp -s <(objdump -s -j .text "$built" | sed -n '/^Contents/,$p') \
           <(objdump -s -j .text "$root/$zipped" | sed -n '/^Contents/,$p') ||
      fail "$zipped does not hold the code of $built"
    cmp -s <(objdump -p "$built" | grep -A3 'Ordinal/Name Pointer') \
           <(objdump -p "$root/$zipped" | grep -A3 'Ordinal/Name Pointer') || fail "$zipped lost its exports"
  done <<LIST
win32/cdrkestrum.dll 32-bit/cdrkestrum.dll pei-i386
win64/cdrkestrum.dll 64-bit/cdrkestrum.dll pei-x86-64
win64/kestrum.exe kestrum.exe pei-x86-64
LIST
  objdump -p "$root/32-bit/cdrkestrum.dll" | grep '\bCDRinit\b' >/dev/null || fail "32-bit/cdrkestrum.dll exports no CDRinit"
  cmp -s "$source_dir/COPYING" "$root/COPYING" || fail "COPYING is not the source's"
  text="$root/Where the DLLs go.txt"
  [[ "$(grep -c $'\r$' "$text")" -eq "$(wc -l <"$text")" ]] || fail "the text has lines without CR LF"
  for line in '32-bit\cdrkestrum.dll   for emulators that are 32-bit programs' \
              '64-bit\cdrkestrum.dll   for emulators that are 64-bit programs' \
              '"KestrumCDR Image Driver"' 'KestrumCDR 9.8.7 for Windows'; do
    grep -qF "$line" "$text" || fail "the text lacks: $line"
  done
else
  cat err.txt; fail "no zip from two good builds"
fi

# expect_refusal NAME WIN32 WIN64 TEXT: the step fails, says TEXT and writes no zip.
expect_refusal() {
  rm -rf out
  if bash "$zip_step" "$2" "$3" 9.8.7 out >/dev/null 2>err.txt; then
    fail "$1: a zip was made"
  elif ! grep -qF "$4" err.txt; then
    fail "$1: the message does not say '$4':"; cat err.txt
  fi
  [[ ! -e out/kestrumcdr-9.8.7-windows.zip ]] || fail "$1: a zip was left behind"
}
expect_refusal "swapped builds" win64 win32 "expected pei-i386"
expect_refusal "a DLL Windows lacks" win32 bad "needs libhelper-1.dll"
mkdir empty
expect_refusal "no 64-bit build" win32 empty "no cdrkestrum.dll in empty"

((failures)) && { echo "$failures failure(s)"; exit 1; }
echo PASS
