#!/usr/bin/env bash
# Boots the single-file disc from an image kind made by another program: a CHD made by
# chdman createcd, or an ECM file made over the whole data file; the plain data file is
# removed, so every sector comes from that image.
#   image_boot.sh KIND DISC_TOOL IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...   (KIND: chd or ecm)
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
  ecm)
    "$disc_tool" ecm "$work/image/disc.bin" "$work/image/disc.bin.ecm"
    # Opened through the sheet, whose data file is now missing: it finds disc.bin.ecm.
    image="$work/image/disc.cue" ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
rm "$work/image/disc.bin"
exec bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$image" "$@"
