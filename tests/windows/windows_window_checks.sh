#!/usr/bin/env bash
# The configuration window of cdrkestrum.dll under Wine on a virtual display: a driver program
# loads the DLL as a host does, opens the window with CDRconfigure and works a check box, the
# repeat choice, the sliders, the file chooser's name field, the tool's buttons (a track
# compressed and restored, a compression cancelled), Clear, the About and Test boxes and OK
# through window messages; then `wine reg query` reads what the plug-in stored in the
# registry. Declining the chooser at open must end the host with status 0.
# The 64-bit DLL always; the 32-bit one too where this kernel lets 32-bit Wine start.
# Nothing waits on a window without a limit: the driver gives up on every wait after 30 s and
# each run is ended after 240 s, both as a failure.
# Usage: windows_window_checks.sh WINDOWS_BUILD (holding x86_64/ and i686/cdrkestrum.dll)
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
source "$(dirname "$0")/wine_display.sh"
trap 'wine_display_stop; rm -rf "$work"' EXIT
wine_display_start

# The image the chooser picks, in a folder whose name has spaces, as users' folders do.
games="$work/Example Games"
mkdir -p "$games"
printf 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$games/game (Europe).cue"
image="$(winpath "$games/game (Europe).cue")"
# A track of five .ez blocks (100 sectors each), restored through the window and compared;
# a long one (40 MB) whose compression to .ebz is cancelled.
od -An -tx1 -N 400000 /dev/urandom >"$work/original.bin"
truncate -s 1176000 "$work/original.bin"
head -c 30000000 /dev/urandom | base64 -w 0 >"$games/long.bin"
key='HKCU\Software\Vision Thing\PSEmu Pro\CDR\KestrumCDR'

# check ARCH WINE: every check of one DLL; 0 when all pass.
check() {
  local arch="$1" wine="$2" dll="$build/$1/cdrkestrum.dll" status=0
  [ -f "$dll" ] || { echo "FAILED: no $dll: run scripts/build-windows.sh"; return 1; }
  mkdir -p "$work/$arch"
  build_driver "$work/$arch/configuration_driver.exe" "$arch"
  cp "$dll" "$work/$arch/"
  cp "$work/original.bin" "$games/track.bin"
  rm -f "$games/track.bin".ez*
  timeout -k 10 240 "$wine" "$work/$arch/configuration_driver.exe" check "$(winpath "$work/$arch/cdrkestrum.dll")" \
    "$image" "$(winpath "$games/track.bin")" "$(winpath "$games/long.bin")" \
    >"$work/$arch/driver.out" 2>"$work/$arch/driver.err" || status=$?
  if [ "$status" != 0 ]; then
    echo "FAILED: the $arch configuration window under Wine (exit status $status)"
    cat "$work/$arch/driver.out"
    grep -v 'Read access denied for device' "$work/$arch/driver.err" | tail -20 || true
    return 1
  fi
  cmp -s "$work/original.bin" "$games/track.bin" ||
    { echo "FAILED: $arch: the track compressed and restored through the window differs from the original"; return 1; }

  # What the plug-in stored, as Windows' own tool reads it.
  "$wine64_cmd" reg query "$key" >"$work/$arch/reg.out" 2>/dev/null || { echo "FAILED: wine reg query $key"; return 1; }
  tr -d '\r' <"$work/$arch/reg.out" >"$work/$arch/reg.txt"
  while IFS='|' read -r name text; do
    if ! grep -qxF "    $name    REG_SZ    $text" "$work/$arch/reg.txt"; then
      echo "FAILED: $arch: registry value $name is not \"$text\""; status=1
    fi
  done <<VALUES
repeat|playOne
subenable|1
cachemode|old
volume|76
cachesize|14240
autorun|
lastrun|$(winpath "$games/track.bin")
VALUES
  if [ "$status" != 0 ]; then cat "$work/$arch/reg.txt"; return 1; fi

  # Declining to choose an image at open ends the host with exit status 0.
  timeout -k 10 120 "$wine" "$work/$arch/configuration_driver.exe" decline "$(winpath "$work/$arch/cdrkestrum.dll")" \
    >"$work/$arch/decline.out" 2>/dev/null || status=$?
  tr -d '\r' <"$work/$arch/decline.out" >"$work/$arch/decline.txt"
  if [ "$status" != 0 ] || ! grep -qx 'answering No' "$work/$arch/decline.txt"; then
    echo "FAILED: $arch: declining an image at open did not end the host with status 0 (status $status)"
    cat "$work/$arch/decline.txt"; return 1
  fi
}

status=0
check x86_64 "$wine64_cmd" || status=1
if "$wine32_cmd" --version >/dev/null 2>&1; then
  check i686 "$wine32_cmd" || status=1
  arches="i686 and x86_64"
else
  echo "NOTE: this kernel cannot run 32-bit Wine: the 32-bit window was not checked"
  arches="x86_64"
fi
[ "$status" = 0 ] && echo "Windows configuration window checks passed ($arches under Wine)"
exit "$status"
