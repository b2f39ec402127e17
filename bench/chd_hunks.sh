#!/usr/bin/env bash
# Hunk sizes of the CHD writer against chdman createcd -hs of the same sizes, on one
# Redump-style disc made here (bench/make_bench_disc.py), and FLAC alone (--codecs cdfl against
# chdman -c cdfl). For each: the file's bytes and the MB/s of writing it (both at the same
# thread count), and what a player pays for larger hunks: the plug-in reading the file at a
# game's pace (bench_disc_host: the worst sector read of sequential reads and of jumps, in
# microseconds). Every file of ours is checked with chdman verify.
#   bash bench/chd_hunks.sh [build folder] [data megabytes, default 100] [threads, default 2]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
megabytes="${2:-100}"
threads="${3:-2}"
work=/tmp/kestrum-bench-chd-hunks
rm -rf "$work" && mkdir -p "$work" && cd "$work"
kestrum="$build/kestrum"
host="$build/bench/bench_disc_host"

sectors=$(( megabytes * 1000 * 1000 / 2352 ))
"$kestrum" sample sample.bin --sectors $(( sectors * 100 / 85 )) >/dev/null
python3 "$here/make_bench_disc.py" sample.bin "$sectors" . 6 60
rm sample.bin
cue="Bench Disc.cue"
raw=$(cat Bench\ Disc\ \(Track\ *\).bin | wc -c)

now() { date +%s.%N; }
seconds=0
timed() {  # command...: its wall seconds into $seconds
  local t0 t1; t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
  seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
}
jumps() {  # chd: "sequential-max jump-max jumps-over-1ms-per-1000"
  "$host" run "$1" 2>&1 >/dev/null | awk '/^RESULT/ { print $6, $8, $7 }'
}
row() {  # name file seconds
  local size; size=$(stat -c %s "$2")
  read -r seq jump slow <<<"$(jumps "$2")"
  awk -v n="$1" -v size="$size" -v raw="$raw" -v s="$3" -v seq="$seq" -v jump="$jump" -v slow="$slow" \
    'BEGIN { printf "%-30s %11d %7.2f%% %7.1f %9s %9s %9s\n", n, size, 100 * size / raw, raw / 1e6 / s, seq, jump, slow }'
}
verified() { chdman verify -i "$1" 2>&1 | grep -q "Overall SHA1 verification successful" && echo yes || echo NO; }

echo "disc: $raw bytes ($sectors sectors of data and streams, 6 audio tracks of 60 s); $threads threads; $(nproc) cores"
printf "%-30s %11s %8s %7s %9s %9s %9s\n" "writer" "bytes" "size" "MB/s" "seq max" "jump max" "jumps>1ms"
checks=""
for frames in 8 64 256; do
  timed chdman createcd -f -np "$threads" -hs $(( frames * 2448 )) -i "$cue" -o "chdman-$frames.chd"
  row "chdman -hs $frames frames" "chdman-$frames.chd" "$seconds"
  timed "$kestrum" compress --format chd --force --threads "$threads" --hunk-frames "$frames" "$cue"
  mv "Bench Disc.chd" "ours-$frames.chd"
  row "kestrum --hunk-frames $frames" "ours-$frames.chd" "$seconds"
  checks+=" $frames frames: $(verified "ours-$frames.chd");"
done
timed chdman createcd -f -np "$threads" -c cdfl -i "$cue" -o chdman-cdfl.chd
row "chdman -c cdfl" chdman-cdfl.chd "$seconds"
timed "$kestrum" compress --format chd --force --threads "$threads" --codecs cdfl "$cue"
mv "Bench Disc.chd" ours-cdfl.chd
row "kestrum --codecs cdfl" ours-cdfl.chd "$seconds"
checks+=" cdfl: $(verified ours-cdfl.chd);"
cmp -s ours-cdfl.chd chdman-cdfl.chd && same="the same bytes as chdman's" || same="not chdman's bytes"
echo "(seq max / jump max: the plug-in's worst sector read in microseconds at a game's pace, sequential and with"
echo " jumps; jumps>1ms: jumps of 1000 that took over 1 ms)"
echo "chdman verify of ours:$checks --codecs cdfl: $same"
