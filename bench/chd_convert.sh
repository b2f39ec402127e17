#!/usr/bin/env bash
# Converting a compressed disc to CHD (and to another track format) against converting the
# same disc from its raw files, side by side in one run (farm-bench: the two commands in turn, the ratio taken pair by pair). One
# Redump-style disc made here (bench/make_bench_disc.py: a Mode 2 track of data and streams,
# audio tracks in files of their own), its tracks compressed into each track format, and as a
# whole-image .ecm of its data track, and as a CHD (converted to hunks of 64 frames, written
# with --output beside the raw disc's).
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
mkdir "$work/chd" && "$kestrum" compress --format chd "$cue" >/dev/null && mv "Bench Disc.chd" "$work/chd/"
"$build/bench/bench_ecm_file" encode "$work/data/data.bin" "$work/ecm/data.bin.ecm" >/dev/null

# name, format, source image, its outputs, the raw image it stands for, its outputs, log name,
# options: both written in that format by the same command, each run after its outputs are
# removed (so that no run replaces an output, which reads it back first).
pair() {
  local name="$1" format="$2" image="$3" out="$4" baseline="$5" baseOut="$6" log="$work/farm-$7.txt" extra="${8:-}"
  printf 'rm -f %s\nexec "%s" compress --format %s --threads %s %s -- "%s"\n' \
    "$out" "$kestrum" "$format" "$threads" "$extra" "$image" >"$work/$7-a.sh"
  printf 'rm -f %s\nexec "%s" compress --format %s --threads %s %s -- "%s"\n' \
    "$baseOut" "$kestrum" "$format" "$threads" "$extra" "$baseline" >"$work/$7-b.sh"
  farm-bench -n "$runs" --timeout 900 --vs "sh $work/$7-b.sh" -- sh "$work/$7-a.sh" >"$log" 2>&1 || true
  awk -v n="$name" '
    /^A wall s/ { a = $5 } /^B wall s/ { b = $5 } /^A\/B wall/ { r = $4 }
    END { printf "%-38s %10s %10s %8s\n", n, a, b, (r == "" ? "n/a" : r "x") }' "$log"
}

echo "disc: $raw bytes (data track $(stat -c %s "Bench Disc (Track 1).bin"), 3 audio tracks); --threads $threads; $(nproc) cores"
printf "%-38s %10s %10s %8s\n" "conversion (median of $runs)" "wall s" "raw wall s" "ratio"
q() { printf "'%s'" "$1"; }  # a path quoted for the scripts of pair
for format in elzma ebz ez elzo secm; do
  pair ".$format tracks -> CHD" chd "$work/$format/$cue" "$(q "$work/$format/Bench Disc.chd")" \
    "$work/raw/$cue" "$(q "$work/raw/Bench Disc.chd")" "$format"
done
pair "whole-image .ecm of track 1 -> CHD" chd "$work/ecm/data.bin.ecm" "$(q "$work/ecm/data.bin.chd")" \
  "$work/data/data.bin" "$(q "$work/data/data.chd")" ecm
mkdir "$work/chd-out"
pair "CHD of 8 frames -> CHD of 64 frames" chd "$work/chd/Bench Disc.chd" "$(q "$work/chd-out/Bench Disc.chd")" \
  "$work/raw/$cue" "$(q "$work/chd-out/Bench Disc.chd")" chd "--hunk-frames 64 --output $work/chd-out"
# A track format after .elzma in a sheet's copy order, so that the sheet's tracks are read
# from the .elzma files at every run.
pair ".elzma tracks -> .elzo tracks" elzo "$work/elzma/$cue" "$(q "$work/elzma")/*.elzo $(q "$work/elzma")/*.elzo.index" \
  "$work/raw/$cue" "$(q "$work/raw")/*.elzo $(q "$work/raw")/*.elzo.index" elzo-from-elzma
echo "(farm-bench's full reports: $work/farm-*.txt)"
