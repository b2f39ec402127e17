#!/usr/bin/env bash
# Boots the single-file disc from an image kind made by another program: a CHD made by
# chdman createcd, a child CHD made by chdman against a parent that differs from it in 50
# sectors (the parent beside it, found by its SHA-1), a CHD of zstd hunks written by kestrum, a
# sheet whose audio tracks are FLAC files written by kestrum beside the raw data track, an
# ECM file made over the whole data file, or a PBP of the disc written by the tests' make_pbp; the plain files it replaces are removed, so every
# sector comes from that image.
#   image_boot.sh KIND DISC_TOOL IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...
# KIND: chd, chd-child, chd-cdzs, flac (these two need KESTRUM_TOOL, the kestrum command), ecm or
# pbp (KESTRUM_MAKE_PBP, the writer).
set -euo pipefail
kind="$1" disc_tool="$2" images="$3" work="$4"
shift 4
rm -rf "$work"
mkdir -p "$work/image"
cp "$images/cue/disc.bin" "$images/cue/disc.cue" "$work/image/"
case "$kind" in
  chd)
    chdman createcd -i "$work/image/disc.cue" -o "$work/image/disc.chd" >/dev/null 2>&1 ||
      { echo "FAIL: chdman createcd failed"; exit 1; }
    rm "$work/image/disc.cue"
    image="$work/image/disc.chd" ;;
  chd-child)
    python3 - "$work/image" <<'PY'
import os, sys
folder = sys.argv[1]
data = bytearray(open(os.path.join(folder, "disc.bin"), "rb").read())
data[3000 * 2352:3050 * 2352] = bytes([0xA5]) * (50 * 2352)  # in track 2's audio
open(os.path.join(folder, "parent.bin"), "wb").write(data)
sheet = open(os.path.join(folder, "disc.cue")).read().replace('"disc.bin"', '"parent.bin"')
open(os.path.join(folder, "parent.cue"), "w").write(sheet)
PY
    chdman createcd -i "$work/image/parent.cue" -o "$work/image/parent.chd" >/dev/null 2>&1 &&
      chdman createcd -i "$work/image/disc.cue" -o "$work/image/disc.chd" --outputparent "$work/image/parent.chd" \
        >/dev/null 2>&1 || { echo "FAIL: chdman createcd of the parent or the child failed"; exit 1; }
    child_size=$(stat -c %s "$work/image/disc.chd") parent_size=$(stat -c %s "$work/image/parent.chd")
    if (( child_size * 4 > parent_size )); then
      echo "FAIL: the child ($child_size bytes) does not take its sectors from the parent ($parent_size bytes)"
      exit 1
    fi
    rm "$work/image/disc.cue" "$work/image/parent.cue" "$work/image/parent.bin"
    image="$work/image/disc.chd" ;;
  chd-cdzs)
    "${KESTRUM_TOOL:?}" compress --format chd --codecs cdzs,cdzl,cdfl "$work/image/disc.cue" >/dev/null ||
      { echo "FAIL: kestrum compress --format chd --codecs cdzs,cdzl,cdfl failed"; exit 1; }
    grep -q cdzs <(head -c 64 "$work/image/disc.chd") || { echo "FAIL: the CHD does not use cdzs"; exit 1; }
    rm "$work/image/disc.cue"
    image="$work/image/disc.chd" ;;
  flac)
    rm "$work/image/disc.bin" "$work/image/disc.cue"
    cp "$images/multicue/"* "$work/image/"
    "${KESTRUM_TOOL:?}" compress --format ez --audio flac "$work/image/disc.cue" >/dev/null ||
      { echo "FAIL: kestrum compress --audio flac failed"; exit 1; }
    # The raw data track and the FLAC audio tracks: the other raw files and the compressed data
    # copy go.
    find "$work/image" -name 'disc-*.bin' ! -name 'disc-01.bin' -delete
    rm -f "$work/image/disc-01.bin.ez" "$work/image/disc-01.bin.ez.index" "$work/image/disc.cue"
    [[ $(ls "$work/image"/*.flac | wc -l) -ge 2 ]] || { echo "FAIL: no FLAC audio tracks were written"; exit 1; }
    exec bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$work/image/disc (flac).cue" "$@" ;;
  ecm)
    "$disc_tool" ecm "$work/image/disc.bin" "$work/image/disc.bin.ecm"
    # Opened through the sheet, whose data file is now missing: it finds disc.bin.ecm.
    image="$work/image/disc.cue" ;;
  pbp)
    bash "$(dirname "$0")/pbp_of_cues.sh" "${KESTRUM_MAKE_PBP:?}" "$work/image/disc.pbp" "$work/image/disc.cue" ||
      { echo "FAIL: make_pbp failed"; exit 1; }
    rm "$work/image/disc.cue"
    image="$work/image/disc.pbp" ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
rm "$work/image/disc.bin"
exec bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$image" "$@"
