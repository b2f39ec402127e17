#!/usr/bin/env bash
# Small CHD files for fuzz_chd_image to start from: a disc of Mode 2 data and audio with a
# stored pregap, made by chdman once per codec choice; and by tests/chd/make_chd.py (which
# needs Debian's python3 with python3-zstandard) with cdzs and zstd, codecs mixed per hunk, stored
# subchannel, and a child followed by its parent in one input.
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
python3=${PYTHON3:-/usr/bin/python3}
make_chd="$(cd "$(dirname "$0")/.." && pwd)/tests/chd/make_chd.py"
"$python3" - "$work" <<'PY'
import sys
work = sys.argv[1]
data = open(f"{work}/data.bin", "rb").read()
with open(f"{work}/data-sub.bin", "wb") as f:
    for n in range(len(data) // 2352):
        f.write(data[n * 2352:(n + 1) * 2352] + bytes((n * 5 + i) & 0xFF for i in range(96)))
audio = bytearray(open(f"{work}/audio.bin", "rb").read())
audio[0:2352] = bytes(2352)
open(f"{work}/audio-child.bin", "wb").write(audio)
PY
tracks=(--track "MODE2_RAW:RW:$work/data-sub.bin" --track "AUDIO:NONE:$work/audio.bin")
"$python3" "$make_chd" "$out/cdzs.chd" "${tracks[@]}" --codecs cdzs >/dev/null
"$python3" "$make_chd" "$out/mixed.chd" "${tracks[@]}" --hunk-frames 4 --codecs cdzs,cdzl,none,cdlz,zstd >/dev/null
"$python3" "$make_chd" "$work/parent.chd" "${tracks[@]}" --hunk-frames 4 --codecs cdzs >/dev/null
"$python3" "$make_chd" "$work/child.chd" --track "MODE2_RAW:RW:$work/data-sub.bin" \
  --track "AUDIO:NONE:$work/audio-child.bin" --hunk-frames 4 --codecs cdzs --parent "$work/parent.chd" \
  --parent-track "MODE2_RAW:RW:$work/data-sub.bin" --parent-track "AUDIO:NONE:$work/audio.bin" >/dev/null
cat "$work/child.chd" "$work/parent.chd" >"$out/child-with-parent.chd"
ls -l "$out"
