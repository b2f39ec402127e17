#!/usr/bin/env bash
# Makes the packages into dist/ (or the folder given as $1): the Debian package from the
# Linux build (configured and built first), and the Windows zip when both Windows builds
# exist: $KESTRUM_WIN32_BUILD and $KESTRUM_WIN64_BUILD (default build-win32, build-win64).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/dist}"
build="$here/build"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash "$here/scripts/build.sh" "$build"
rm -f "$out"/kestrumcdr_*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/kestrumcdr_*.deb

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
win32="${KESTRUM_WIN32_BUILD:-$here/build-win32}"
win64="${KESTRUM_WIN64_BUILD:-$here/build-win64}"
if [[ -d "$win32" && -d "$win64" ]]; then
  bash "$here/packaging/windows-zip.sh" "$win32" "$win64" "$version" "$out"
else
  echo "No Windows zip: the Windows builds $win32 and $win64 are not both there."
fi
