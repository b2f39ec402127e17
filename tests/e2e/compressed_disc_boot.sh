#!/usr/bin/env bash
# Boots the disc of one file per track after compressing its files one by one into a mix of
# every format, one left raw, with the plug-in's tool (--delete-source), so the sheet is read
# over compressed files.
#   compressed_disc_boot.sh TOOL IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...
set -euo pipefail
tool="$1" images="$2" work="$3"
shift 3
rm -rf "$work"
mkdir -p "$work/image"
cp "$images"/multicue/* "$work/image/"
# Every format the tool writes (kestrum formats: name, extension, block, writes), then raw.
mapfile -t formats < <("$tool" formats | awk -F'\t' '$4 == "writes" { print $1 }')
formats+=(raw)
i=0
for file in "$work"/image/disc-*.bin; do
  format="${formats[i % ${#formats[@]}]}"
  i=$((i + 1))
  [[ "$format" == raw ]] && continue
  "$tool" compress --format "$format" --delete-source "$file" >/dev/null
  [[ ! -e "$file" && -f "$file.$format" && -f "$file.$format.index" ]] || {
    echo "FAIL: $file was not replaced by $file.$format and its index"; exit 1; }
done
"$tool" info "$work/image/disc.cue" | sed -n '/^Track files:/,$p'
exec bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$work/image/disc.cue" "$@"
