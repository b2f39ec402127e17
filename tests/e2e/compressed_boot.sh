#!/usr/bin/env bash
# Boots the single-file disc after compressing its data file with the plug-in's compression
# tool, so every sector comes from the compressed container.
#   compressed_boot.sh TOOL FORMAT IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...
set -euo pipefail
tool="$1" format="$2" images="$3" work="$4"
shift 4
rm -rf "$work"
mkdir -p "$work/image"
cp "$images/cue/disc.bin" "$images/cue/disc.cue" "$work/image/"
"$tool" compress --format "$format" "$work/image/disc.bin"
[[ -f "$work/image/disc.bin.$format" ]] || { echo "FAIL: no disc.bin.$format written"; exit 1; }
# Without the plain data file the plug-in can only serve the compressed one.
rm "$work/image/disc.bin"
exec bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$work/image/disc.bin.$format" "$@"
