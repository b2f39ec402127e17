#!/usr/bin/env bash
# Small CHD files for fuzz_chd_image to start from: a disc of Mode 2 data and audio with a
# stored pregap, made by chdman once per codec choice.
#   bash fuzz/make_chd_seeds.sh DIR [kestrum binary]
set -euo pipefail
out=$1
kestrum=${2:-build/kestrum}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Small and compressible, so that the fuzzer runs many inputs a second.
"$kestrum" sample "$work/data.bin" --sectors 8 >/dev/null
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 7 // 5) & 0xFF for i in range(8 * 2352)))" >"$work/audio.bin"
cat >"$work/disc.cue" <<CUE
FILE "data.bin" BINARY
  TRACK 01 MODE2/2352
    INDEX 01 00:00:00
FILE "audio.bin" BINARY
  TRACK 02 AUDIO
    INDEX 00 00:00:00
    INDEX 01 00:00:05
CUE
for codec in cdlz cdzl cdfl none default; do
  option=()
  [ "$codec" = default ] || option=(-c "$codec")
  chdman createcd -f "${option[@]}" -i "$work/disc.cue" -o "$out/$codec.chd" >/dev/null 2>&1
done
ls -l "$out"
