#!/usr/bin/env bash
# A disc kept as data track + FLAC audio tracks (kestrum compress --format elzma --audio flac)
# against chdman's default CHD of the same disc, in one run on one Redump-style disc made here
# (bench/make_bench_disc.py: a Mode 2 track of Form 1 data and Form 2 streams, then audio tracks
# of music-like sound, each in its own file with its pregap). Prints the whole-disc sizes and
# their ratio, then a host reading the FLAC disc at a game's pace through the plug-in
# (bench_disc_host: calls over 1 ms per 1000, sequentially and with jumps).
#   bash bench/audio_flac_size.sh [build folder] [data megabytes, default 60] [audio tracks, default 8]
#                                 [seconds per audio track, default 45]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
megabytes="${2:-60}" tracks="${3:-8}" seconds="${4:-45}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
kestrum="$build/kestrum"
sectors=$(( megabytes * 1000 * 1000 / 2352 ))
"$kestrum" sample sample.bin --sectors $(( sectors * 100 / 85 )) >/dev/null
python3 "$here/make_bench_disc.py" sample.bin "$sectors" . "$tracks" "$seconds"
rm sample.bin
cue="Bench Disc.cue"
raw=$(cat Bench\ Disc\ \(Track\ *\).bin | wc -c)
audio_raw=$(( raw - $(stat -c %s "Bench Disc (Track 1).bin") ))

chdman createcd -i "$cue" -o chdman.chd -f >/dev/null 2>&1
mkdir kept && cp ./*.bin "$cue" kept/
"$kestrum" compress --format elzma --audio flac --delete-source "kept/$cue" >/dev/null
kept_all=$(find kept -type f ! -name "$cue" ! -name '*.bin' -printf '%s\n' | awk '{ s += $1 } END { print s }')
kept_audio=$(find kept -name '*.flac' -printf '%s\n' | awk '{ s += $1 } END { print s }')
chd=$(stat -c %s chdman.chd)
printf 'disc: %d bytes raw (%d of them audio, %d tracks of %d s)\n' "$raw" "$audio_raw" "$tracks" "$seconds"
printf '%-44s %12s %8s\n' "kept as" "bytes" "x CHD"
printf '%-44s %12d %8s\n' "chdman createcd (cdlz, cdzl, cdfl)" "$chd" "1.000"
awk -v n="elzma data + FLAC audio (whole disc)" -v s="$kept_all" -v c="$chd" 'BEGIN { printf "%-44s %12d %8.3f\n", n, s, s / c }'
awk -v n="  of which the FLAC files" -v s="$kept_audio" 'BEGIN { printf "%-44s %12d\n", n, s }'
echo
echo "A host reading the FLAC disc at a game's pace (bench_disc_host):"
"$build/bench/bench_disc_host" run "kept/Bench Disc (flac).cue" 2>&1 >/dev/null | grep -E '^(RESULT|ERROR)' |
  awk '{ printf "open CPU %s ms, peak %s MB, sequential: %s calls over 1 ms per 1000 (max %s us), jumps: %s per 1000 (max %s us)\n", $2, $4, $5, $6, $7, $8 }'
