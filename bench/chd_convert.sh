#!/usr/bin/env bash
# Converting a compressed disc to CHD against converting the same disc from its raw files, side
# by side in one run (farm-bench: the two commands in turn, the ratio taken pair by pair). One
# Redump-style disc made here (bench/make_bench_disc.py: a Mode 2 track of data and streams,
# audio tracks in files of their own), its tracks compressed into each track format, and as a
# whole-image .ecm of its data track (a CHD cannot be converted by the command: its CHD would
# take its own name).
# Each row: the median wall seconds of both and their ratio (the goal: at most 1.5x).
#   bash bench/chd_convert.sh [build folder] [data megabytes, default 40] [threads, default all cores] [runs, default 5]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
megabytes="${2:-40}"
threads="${3:-$(nproc)}"
runs="${4:-5}"
work=/tmp/kestrum-bench-chd-convert
rm -rf "$work" && mkdir -p "$work/raw" && cd "$work/raw"
kestrum="$build/kestrum"

sectors=$(( megabytes * 1000 * 1000 / 2352 ))
"$kestrum" sample sample.bin --sectors $(( sectors * 100 / 85 )) >/dev/null
python3 "$here/make_bench_disc.py" sample.bin "$sectors" . 3 30
rm sample.bin
cue="Bench Disc.cue"
raw=$(cat Bench\ Disc\ \(Track\ *\).bin | wc -c)
for format in elzma ebz ez elzo secm; do
  mkdir "$work/$format" && cp ./*.bin "$cue" "$work/$format/"
  (cd "$work/$format" && "$kestrum" compress --format "$format" --delete-source "$cue" >/dev/null)
done
mkdir "$work/ecm" "$work/data" && cp "Bench Disc (Track 1).bin" "$work/data/data.bin"
"$build/bench/bench_ecm_file" encode "$work/data/data.bin" "$work/ecm/data.bin.ecm" >/dev/null

# name, source image, the raw image it stands for (both made into CHD by the same command).
pair() {
  local name="$1" image="$2" baseline="$3" extra="${4:-}" log="$work/farm-$1.txt"
  farm-bench -n "$runs" --timeout 900 \
    --vs "$kestrum compress --format chd --force --threads $threads $extra -- '$baseline'" \
    -- "$kestrum" compress --format chd --force --threads "$threads" $extra -- "$image" >"$log" 2>&1 || true
  awk -v n="$name" '
    /^A wall s/ { a = $5 } /^B wall s/ { b = $5 } /^A\/B wall/ { r = $4 }
    END { printf "%-38s %10s %10s %8s\n", n, a, b, (r == "" ? "n/a" : r "x") }' "$log"
}

echo "disc: $raw bytes (data track $(stat -c %s "Bench Disc (Track 1).bin"), 3 audio tracks); --threads $threads; $(nproc) cores"
printf "%-38s %10s %10s %8s\n" "source -> CHD (median of $runs)" "wall s" "raw wall s" "ratio"
for format in elzma ebz ez elzo secm; do pair ".$format tracks" "$work/$format/$cue" "$work/raw/$cue"; done
pair "whole-image .ecm of track 1" "$work/ecm/data.bin.ecm" "$work/data/data.bin"
echo "(farm-bench's full reports: $work/farm-*.txt)"
