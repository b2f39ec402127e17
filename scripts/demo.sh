#!/usr/bin/env bash
# Shows the built plug-in at work: it loads like a host loads it and answers; then the
# kestrum tool compresses a track that it makes up itself into every format, restores it
# and checks that the restored track is the original, byte for byte.
set -euo pipefail
build="${1:-build}"
lib="$build/libcdrkestrum.so"
echo "Plug-in: $lib"
python3 - "$lib" <<'PY'
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.PSEgetLibName.restype = ctypes.c_char_p
print("PSEgetLibName    ->", lib.PSEgetLibName().decode())
print("PSEgetLibType    ->", lib.PSEgetLibType())
v = lib.PSEgetLibVersion()
print("PSEgetLibVersion -> %d (%d.%d.%d)" % (v, v >> 16, (v >> 8) & 0xFF, v & 0xFF))
PY

kestrum="$(cd "$build" && pwd)/kestrum"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo
echo "== kestrum: a 30-second track of Mode 2 Form 1/Form 2 sectors and CD audio"
"$kestrum" sample game.bin --sectors 2250
cp game.bin original.bin
echo
echo "== what the plug-in would open"
"$kestrum" info game.bin
echo
now() { date +%s.%N; }
printf '%-7s %11s %7s %11s %13s  %s\n' format "bytes" "of raw" "compress s" "decompress s" "restored"
# Every format this build writes, as kestrum formats lists them (name, extension, block, writes).
"$kestrum" formats | while IFS=$'\t' read -r format _ _ writes; do
  if [ "$writes" != writes ]; then
    printf '%-7s this build reads it only\n' ".$format"
    continue
  fi
  t0=$(now)
  "$kestrum" compress --format "$format" game.bin >/dev/null 2>&1
  t1=$(now)
  size=$(( $(stat -c %s "game.bin.$format") + $(stat -c %s "game.bin.$format.index") ))
  rm game.bin
  "$kestrum" verify "game.bin.$format" >/dev/null 2>&1
  t2=$(now)
  "$kestrum" decompress "game.bin.$format" >/dev/null 2>&1
  t3=$(now)
  if cmp -s game.bin original.bin; then same="identical"; else same="DIFFERENT"; fi
  awk -v f=".$format" -v s="$size" -v r="$(stat -c %s original.bin)" -v c="$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" \
    -v d="$(awk -v a="$t2" -v b="$t3" 'BEGIN{print b-a}')" -v same="$same" \
    'BEGIN { printf "%-7s %11d %6.1f%% %11.2f %13.2f  %s\n", f, s, 100 * s / r, c, d, same }'
  [ "$same" = identical ]
  rm "game.bin.$format" "game.bin.$format.index"
done
echo
echo "== the compressed track as the plug-in reads it, and what a damaged block looks like"
"$kestrum" compress --format ebz game.bin 2>/dev/null
"$kestrum" info game.bin.ebz | sed -n '/^Tracks:/,$p'
python3 - <<'PY'
data = bytearray(open("game.bin.ebz", "rb").read())
index = open("game.bin.ebz.index", "rb").read()
start = int.from_bytes(index[4:8], "little")
data[start + 500] ^= 0xFF
open("game.bin.ebz", "wb").write(data)
PY
"$kestrum" verify game.bin.ebz 2>&1 | grep -v ' \.\.\.$' || true
echo
echo "== a decompression that fails half-way leaves the existing game.bin as it was"
echo "older contents" > game.bin
"$kestrum" decompress --force game.bin.ebz 2>&1 | grep -v ' \.\.\.$' || true
echo "game.bin now holds: $(cat game.bin)"
