#!/usr/bin/env bash
# Makes the packages into dist/ (or the folder given as $1): the Debian package from the
# Linux build (configured and built first), and the Windows zip when the Windows build
# (scripts/build-windows.sh) is there: its i686 and x86_64 folders under build-windows/, or
# under the folder named by $KESTRUM_WINDOWS_BUILD.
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
windows="${KESTRUM_WINDOWS_BUILD:-$here/build-windows}"
if [[ -f "$windows/i686/cdrkestrum.dll" && -f "$windows/x86_64/cdrkestrum.dll" ]]; then
  bash "$here/packaging/windows-zip.sh" "$windows/i686" "$windows/x86_64" "$version" "$out"
else
  echo "No Windows zip: $windows holds no Windows build (scripts/build-windows.sh makes it)."
fi
