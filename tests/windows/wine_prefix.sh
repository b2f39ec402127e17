# Sourced by the Windows checks. fill_syswow64 PREFIX: gives a prefix made by wine64 (on a
# kernel that cannot start 32-bit Wine) the 32-bit half that wineboot would have made with
# it: links in syswow64 to the i386 Windows DLLs of Debian's wine32 package, existing files
# kept. Then 32-bit programs run in that prefix where 32-bit Wine can start.
fill_syswow64() {
  local prefix="$1" dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
  [ -d "$dlls" ] || { echo "FAILED: $dlls is missing (the wine32:i386 package)"; return 1; }
  local syswow64="$prefix/drive_c/windows/syswow64"
  mkdir -p "$syswow64"
  local dll
  for dll in "$dlls"/*; do
    [ -e "$syswow64/$(basename "$dll")" ] || ln -s "$dll" "$syswow64/$(basename "$dll")"
  done
}
