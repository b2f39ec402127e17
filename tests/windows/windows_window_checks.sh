#!/usr/bin/env bash
# The configuration window of the 64-bit cdrkestrum.dll under Wine on a virtual display: a
# driver program loads the DLL as a host does, opens the window with CDRconfigure and works a
# check box, the repeat choice, the sliders, the file chooser's name field, the tool's buttons
# (a track compressed and restored, a compression cancelled), the About and Test boxes and OK
# through window messages; then `wine reg query` reads what the plug-in stored in the registry.
# Nothing waits on a window without a limit: the driver gives up on every wait after 30 s and
# the whole run is ended after 240 s, both as a failure.
# Usage: windows_window_checks.sh WINDOWS_BUILD (holding x86_64/cdrkestrum.dll)
set -euo pipefail
dll="$(cd "$1" && pwd)/x86_64/cdrkestrum.dll"
[ -f "$dll" ] || { echo "FAILED: no $dll: run scripts/build-windows.sh" >&2; exit 1; }
work="$(mktemp -d)"
source "$(dirname "$0")/wine_display.sh"
trap 'wine_display_stop; rm -rf "$work"' EXIT
wine_display_start

build_driver "$work/configuration_driver.exe"
cp "$dll" "$work/"
# The image the chooser picks, in a folder whose name has spaces, as users' folders do.
mkdir -p "$work/Example Games"
printf 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$work/Example Games/game (Europe).cue"
image="$(winpath "$work/Example Games/game (Europe).cue")"
# A track of five .ez blocks (100 sectors each), restored through the window and compared;
# a long one (40 MB) whose compression to .ebz is cancelled.
od -An -tx1 -N 400000 /dev/urandom >"$work/Example Games/track.bin"
truncate -s 1176000 "$work/Example Games/track.bin"
cp "$work/Example Games/track.bin" "$work/original.bin"
head -c 30000000 /dev/urandom | base64 -w 0 >"$work/Example Games/long.bin"

status=0
timeout -k 10 240 "$wine64_cmd" "$work/configuration_driver.exe" check "$(winpath "$work/cdrkestrum.dll")" "$image" \
  "$(winpath "$work/Example Games/track.bin")" "$(winpath "$work/Example Games/long.bin")" \
  >"$work/driver.out" 2>"$work/driver.err" || status=$?
if [ "$status" != 0 ]; then
  echo "FAILED: the configuration window under Wine (exit status $status)"
  cat "$work/driver.out"
  grep -v 'Read access denied for device' "$work/driver.err" | tail -20 || true
  exit 1
fi

cmp -s "$work/original.bin" "$work/Example Games/track.bin" ||
  { echo "FAILED: the track compressed and restored through the window differs from the original"; exit 1; }

# What the plug-in stored, as Windows' own tool reads it.
key='HKCU\Software\Vision Thing\PSEmu Pro\CDR\KestrumCDR'
"$wine64_cmd" reg query "$key" >"$work/reg.out" 2>/dev/null || { echo "FAILED: wine reg query $key"; exit 1; }
tr -d '\r' <"$work/reg.out" >"$work/reg.txt"
while IFS='|' read -r name text; do
  if ! grep -qxF "    $name    REG_SZ    $text" "$work/reg.txt"; then
    echo "FAILED: registry value $name is not \"$text\""; status=1
  fi
done <<VALUES
repeat|playOne
subenable|1
cachemode|old
volume|76
cachesize|14240
autorun|
lastrun|$(winpath "$work/Example Games/track.bin")
VALUES
if [ "$status" != 0 ]; then cat "$work/reg.txt"; exit 1; fi

# Declining to choose an image at open ends the host with exit status 0.
decline=0
timeout -k 10 120 "$wine64_cmd" "$work/configuration_driver.exe" decline "$(winpath "$work/cdrkestrum.dll")" \
  >"$work/decline.out" 2>/dev/null || decline=$?
tr -d '\r' <"$work/decline.out" >"$work/decline.txt"
if [ "$decline" != 0 ] || ! grep -qx 'answering No' "$work/decline.txt"; then
  echo "FAILED: declining an image at open did not end the host with status 0 (status $decline)"
  cat "$work/decline.out"; exit 1
fi

echo "Windows configuration window checks passed (x86_64 under Wine)"
