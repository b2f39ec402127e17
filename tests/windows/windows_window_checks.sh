#!/usr/bin/env bash
# The configuration window of cdrkestrum.dll under Wine on a virtual display: a driver program
# loads the DLL as a host does, opens the window with CDRconfigure and works a check box, the
# repeat choice, the sliders, the file chooser's name field, the tool's buttons (a track
# compressed and restored, a compression cancelled), Clear, the About and Test boxes and OK
# through window messages; then `wine reg query` reads what the plug-in stored in the
# registry. Declining the chooser at open must end the host with status 0.
# The 64-bit DLL here; the 32-bit one here too where this kernel lets 32-bit Wine start, else
# in the emulated machine of scripts/guest/ (its own boot, or with KESTRUM_GUEST_JOBS naming a
# file, a line added to it for windows_32bit_checks.sh), everything prepared here first.
# Nothing waits on a window without a limit: the driver gives up on every wait after 30 s and
# each run is ended after 240 s, both as a failure.
# Usage: windows_window_checks.sh WINDOWS_BUILD (holding x86_64/ and i686/cdrkestrum.dll)
#        windows_window_checks.sh --run-32bit WORK   (the 32-bit run of a prepared WORK folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine_display.sh"
source "$here/wine_prefix.sh"
run_32bit_only=0 keep_work=0
if [ "${1:-}" = --run-32bit ]; then
  run_32bit_only=1; work="$2"
else
  build="$(cd "$1" && pwd)"
  work="$(mktemp -d)"
fi
trap 'wine_display_stop; [ "$keep_work" = 1 ] || [ "$run_32bit_only" = 1 ] || rm -rf "$work"' EXIT
# In the emulated machine everything runs many times slower: every limit is scaled.
slow=1
if [ "$run_32bit_only" = 1 ]; then
  slow=8
  export KESTRUM_WAIT_SCALE=$slow
  wine_display_start --no-prefix
else
  wine_display_start
fi

# The image the chooser picks, in a folder whose name has spaces, as users' folders do.
games="$work/Example Games"
image="$(winpath "$games/game (Europe).cue")"
# A child CHD deep in folders of long one-word names; its parent is kept in $work/parents.
child_chd="$work/CollectionOfGamesKeptOnTheSecondDisk/ArchivedCompressedDiscImagesOfTheLibrary/ChildrenWhoseParentsAreKeptElsewhere/TheChildDiscWhoseParentIsMissingFromThisFolder.chd"
key='HKCU\Software\Vision Thing\PSEmu Pro\CDR\KestrumCDR'
prepare() {
  mkdir -p "$games"
  printf 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$games/game (Europe).cue"
  # A track of five .ez blocks (100 sectors each), restored through the window and compared;
  # a long one (40 MB) whose compression to .ebz is cancelled.
  od -An -tx1 -N 400000 /dev/urandom >"$work/original.bin"
  truncate -s 1176000 "$work/original.bin"
  head -c 30000000 /dev/urandom | base64 -w 0 >"$games/long.bin"
  # A disc whose files have Japanese names, for the chooser at open.
  mkdir -p "$games/日本語"
  cp "$work/original.bin" "$games/日本語/ゲーム.bin"
  printf 'FILE "ゲーム.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$games/日本語/ゲーム.cue"
  # A game of two discs in a playlist: every byte of disc 1 is 9, of disc 2 18.
  mkdir -p "$games/Saga"
  for n in 1 2; do
    head -c $((2352 * 20)) /dev/zero | tr '\0' "\\0${n}${n}" >"$games/Saga/Saga (Disc $n).bin"
    printf 'FILE "Saga (Disc %s).bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' "$n" >"$games/Saga/Saga (Disc $n).cue"
  done
  printf 'Saga (Disc 1).cue\r\nSaga (Disc 2).cue\r\n' >"$games/Saga/Saga.m3u"
  # A child CHD deep in folders of long one-word names, its parent only in another folder:
  # the message of its missing parent is a path far wider than a screen.
  command -v chdman >/dev/null || { echo "chdman is missing: run scripts/install-deps.sh" >&2; return 1; }
  mkdir -p "$(dirname "$child_chd")" "$work/parents"
  head -c $((2352 * 300)) /dev/urandom >"$work/parent.bin"
  { head -c $((2352 * 150)) "$work/parent.bin"; head -c $((2352 * 150)) /dev/urandom; } >"$work/child.bin"
  for disc in parent child; do
    printf 'FILE "%s.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' "$disc" >"$work/$disc.cue"
  done
  timeout 120 chdman createcd -i "$work/parent.cue" -o "$work/parents/parent.chd" >/dev/null 2>&1 &&
    timeout 120 chdman createcd -i "$work/child.cue" -o "$child_chd" --outputparent "$work/parents/parent.chd" >/dev/null 2>&1 ||
    { echo "FAILED: chdman createcd of the parent or the child"; return 1; }
  rm "$work/parent.cue" "$work/parent.bin" "$work/child.cue"
  # A disc for "preload": every one of its sectors is overwritten once the disc is open.
  head -c $((2352 * 100)) /dev/urandom >"$work/preloaded.bin"
  printf 'FILE "preloaded.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$work/preloaded.cue"
}

# prepare_arch ARCH: the driver program and the DLL of one build.
prepare_arch() {
  local arch="$1" dll="$build/$1/cdrkestrum.dll"
  [ -f "$dll" ] || { echo "FAILED: no $dll: run scripts/build-windows.sh"; return 1; }
  mkdir -p "$work/$arch"
  build_driver "$work/$arch/configuration_driver.exe" "$arch"
  cp "$dll" "$work/$arch/"
}

# check ARCH WINE: every check of one DLL; 0 when all pass.
check() {
  local arch="$1" wine="$2" status=0
  cp "$work/original.bin" "$games/track.bin"
  rm -f "$games/track.bin".ez*
  timeout -k 10 $((240 * slow)) "$wine" "$work/$arch/configuration_driver.exe" check "$(winpath "$work/$arch/cdrkestrum.dll")" \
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

  # A Japanese name typed into the chooser at open opens that disc.
  timeout -k 10 $((120 * slow)) "$wine" "$work/$arch/configuration_driver.exe" names "$(winpath "$work/$arch/cdrkestrum.dll")" \
    "$(winpath "$games")" "$(winpath "$work/original.bin")" >"$work/$arch/names.out" 2>"$work/$arch/names.err" || status=$?
  if [ "$status" != 0 ] || ! tr -d '\r' <"$work/$arch/names.out" | grep -qx "the Japanese name passed"; then
    echo "FAILED: $arch: a disc of Japanese names chosen at open (exit status $status)"
    cat "$work/$arch/names.out"
    return 1
  fi

  # The disc window of the playlist at each re-open, driven by keys and clicks.
  timeout -k 10 $((180 * slow)) "$wine" "$work/$arch/configuration_driver.exe" discs "$(winpath "$work/$arch/cdrkestrum.dll")" \
    "$(winpath "$games/Saga/Saga.m3u")" 9 18 >"$work/$arch/discs.out" 2>"$work/$arch/discs.err" || status=$?
  if [ "$status" != 0 ] || ! tr -d '\r' <"$work/$arch/discs.out" | grep -qx "the disc window passed"; then
    echo "FAILED: $arch: the disc window (exit status $status)"
    cat "$work/$arch/discs.out"
    return 1
  fi

  # The box of a long error fits a screen 800 pixels wide and shows the whole message; then
  # "chdparents" from the registry finds the child's parent.
  timeout -k 10 $((120 * slow)) "$wine" "$work/$arch/configuration_driver.exe" parents "$(winpath "$work/$arch/cdrkestrum.dll")" \
    "$(winpath "$child_chd")" "$(winpath "$work/parents")" \
    "$(winpath "$work/child.bin")" >"$work/$arch/parents.out" 2>"$work/$arch/parents.err" || status=$?
  if [ "$status" != 0 ] || ! tr -d '\r' <"$work/$arch/parents.out" | grep -qx "the parents passed"; then
    echo "FAILED: $arch: the box of a long error or \"chdparents\" from the registry (exit status $status)"
    cat "$work/$arch/parents.out"
    return 1
  fi
  tr -d '\r' <"$work/$arch/parents.out" | grep '^the box\|^the widest\|^its text' || true

  # "preload" from the registry: with it every sector is served as it was at open after the
  # file is overwritten; without it (the same run otherwise) not all are.
  local served
  for preload in on off; do
    cp "$work/preloaded.bin" "$work/$arch/preloaded.bin"
    cp "$work/preloaded.cue" "$work/$arch/preloaded.cue"
    timeout -k 10 $((120 * slow)) "$wine" "$work/$arch/configuration_driver.exe" preload "$(winpath "$work/$arch/cdrkestrum.dll")" \
      "$(winpath "$work/$arch/preloaded.cue")" "$(winpath "$work/$arch/preloaded.bin")" "$preload" \
      >"$work/$arch/preload.out" 2>"$work/$arch/preload.err" || status=$?
    served="$(tr -d '\r' <"$work/$arch/preload.out" | sed -n 's/^\([0-9]*\) of 100 sectors served as before the change.*/\1/p')"
    if [ "$status" != 0 ] || { [ "$preload" = on ] && [ "$served" != 100 ]; } || { [ "$preload" = off ] && [ "${served:-100}" -ge 100 ]; }; then
      echo "FAILED: $arch: \"preload\" $preload from the registry: ${served:-no} sectors of 100 served from before the change (exit status $status)"
      cat "$work/$arch/preload.out"
      return 1
    fi
    echo "$arch: \"preload\" $preload: $served of 100 sectors served from before the file was overwritten"
  done

  # Declining to choose an image at open ends the host with exit status 0.
  timeout -k 10 $((120 * slow)) "$wine" "$work/$arch/configuration_driver.exe" decline "$(winpath "$work/$arch/cdrkestrum.dll")" \
    >"$work/$arch/decline.out" 2>/dev/null || status=$?
  tr -d '\r' <"$work/$arch/decline.out" >"$work/$arch/decline.txt"
  if [ "$status" != 0 ] || ! grep -qx 'answering No' "$work/$arch/decline.txt"; then
    echo "FAILED: $arch: declining an image at open did not end the host with status 0 (status $status)"
    cat "$work/$arch/decline.txt"; return 1
  fi
}

if [ "$run_32bit_only" = 1 ]; then
  check i686 "$wine32_cmd" && echo "Windows configuration window check of the 32-bit DLL passed" && exit 0
  exit 1
fi

prepare || exit 1
status=0
prepare_arch x86_64 && check x86_64 "$wine64_cmd" || status=1
prepare_arch i686 || status=1
if "$wine32_cmd" --version >/dev/null 2>&1; then
  check i686 "$wine32_cmd" || status=1
  arches="i686 and x86_64 under Wine"
else
  # The prefix is wine64's; the 32-bit half is linked in for the emulated machine.
  "$wineserver_cmd" -k >/dev/null 2>&1 || true
  fill_syswow64 "$WINEPREFIX"
  if [ -n "${KESTRUM_GUEST_JOBS:-}" ]; then
    keep_work=1
    echo "configuration window|bash $(printf %q "$here/windows_window_checks.sh") --run-32bit $(printf %q "$work")" >>"$KESTRUM_GUEST_JOBS"
    echo "NOTE: this kernel cannot run 32-bit programs: the 32-bit window waits for the emulated machine"
    arches="x86_64 under Wine, i686 later in the emulated machine"
  else
    bash "$here/../../scripts/guest/run-in-guest.sh" bash "$here/windows_window_checks.sh" --run-32bit "$work" ||
      { echo "FAILED: the 32-bit configuration window in the emulated machine"; status=1; }
    arches="x86_64 under Wine, i686 in the emulated machine"
  fi
fi
[ "$status" = 0 ] && echo "Windows configuration window checks passed ($arches)"
exit "$status"
