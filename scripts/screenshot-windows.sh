#!/usr/bin/env bash
# Takes a screenshot of the Windows configuration window, the 64-bit cdrkestrum.dll under
# Wine on a virtual display (Xvfb), and writes it to docs/configuration-window-windows.png (or
# the file given as $1). Needs the Windows build (scripts/build-windows.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$here/docs/configuration-window-windows.png}")"
dll="${KESTRUM_WINDOWS_BUILD:-$here/build-windows}/x86_64/cdrkestrum.dll"
[ -f "$dll" ] || { echo "no $dll: run scripts/build-windows.sh" >&2; exit 1; }
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
work="$(mktemp -d)"
source "$here/tests/windows/wine_display.sh"
trap 'wine_display_stop; rm -rf "$work"' EXIT
wine_display_start
build_driver "$work/configuration_driver.exe"
cp "$dll" "$work/"

# The driver stores settings that put every kind of control to use and opens the window.
timeout 120 "$wine64_cmd" "$work/configuration_driver.exe" show "$(winpath "$work/cdrkestrum.dll")" \
  >/dev/null 2>&1 &
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^cdrKestrum Configuration$' | head -1)"
[ -n "$window" ] || { echo "the configuration window did not appear" >&2; exit 1; }
sleep 1  # let it draw
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "Wrote $out"
