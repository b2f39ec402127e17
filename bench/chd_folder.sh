#!/usr/bin/env bash
# A folder of discs to CHD: `kestrum compress --format chd --jobs N FOLDER --output DIR` against
# a shell loop of `chdman createcd -np N` over the same discs, side by side in one run
# (farm-bench: the two commands in turn, the ratio taken pair by pair, each run's outputs
# removed before it). Six Redump-style discs made here (bench/make_bench_disc.py: a Mode 2
# track of data and streams from `kestrum sample`, two audio tracks in files of their own,
# a cue sheet each), 20 to 40 MB each. N = 2, then N = JOBS (default: the cores). kestrum's
# --threads is left at its default. Then every CHD of ours is compared with chdman's: the
# same bytes, else the same SHA-1 as `chdman info` prints.
# Each row: the discs' raw bytes, the CHDs' bytes and their ratio to the raw bytes, the median
# wall and cpu seconds, MB/s of raw disc, and kestrum's wall time over chdman's.
#   bash bench/chd_folder.sh [build folder] [JOBS, default all cores] [runs, default 3]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
jobs="${2:-$(nproc)}"
runs="${3:-3}"
work=/tmp/kestrum-bench-chd-folder
rm -rf "$work" && mkdir -p "$work/discs" && cd "$work"
kestrum="$build/kestrum"

names=("Alpha Quest (USA)" "Beta Racer (Europe) (En,Fr,De)" "Gamma Tactics (Japan)"
       "Delta Force Zero (USA) (Rev 1)" "Epsilon Drift (Europe)" "Zeta Saga (USA) (Disc 1)")
i=0
for name in "${names[@]}"; do
  # 12 to 32 MB of data and streams, then two audio tracks of 20 s (and their 2 s pregaps).
  megabytes=$(( 12 + i * 4 ))
  sectors=$(( megabytes * 1000 * 1000 / 2352 ))
  (
    d="$work/make-$i" && mkdir "$d" && cd "$d"
    "$kestrum" sample sample.bin --sectors $(( sectors * 100 / 85 )) >/dev/null
    python3 "$here/make_bench_disc.py" sample.bin "$sectors" "$work/discs" 2 20 "$name"
    cd "$work" && rm -rf "$d"
  ) &
  i=$(( i + 1 ))
done
wait
raw=$(cat "$work"/discs/*.bin | wc -c)

run_pair() {  # N
  local n="$1" ours="$work/kestrum-$1" theirs="$work/chdman-$1"
  printf 'rm -rf "%s"\nexec "%s" compress --format chd --jobs %s --output "%s" "%s"\n' \
    "$ours" "$kestrum" "$n" "$ours" "$work/discs" >"$work/kestrum-$n.sh"
  cat >"$work/chdman-$n.sh" <<EOF
rm -rf "$theirs" && mkdir "$theirs" || exit 1
for cue in "$work/discs"/*.cue; do
  chdman createcd -np $n -i "\$cue" -o "$theirs/\$(basename "\$cue" .cue).chd" || exit 1
done
EOF
  farm-bench -n "$runs" --timeout 1800 --vs "sh $work/chdman-$n.sh" -- sh "$work/kestrum-$n.sh" \
    >"$work/farm-$n.txt" 2>&1 || true
  # The outputs of the last runs: each CHD of ours against chdman's of the same disc.
  local same=0 sha=0 differ=0 count=0 f base
  for f in "$theirs"/*.chd; do
    base="$(basename "$f")"; count=$(( count + 1 ))
    if cmp -s "$f" "$ours/$base"; then same=$(( same + 1 ))
    elif [ -f "$ours/$base" ] && [ "$(chdman info -i "$f" | grep '^SHA1:')" = "$(chdman info -i "$ours/$base" | grep '^SHA1:')" ]; then
      sha=$(( sha + 1 ))
    else differ=$(( differ + 1 )); fi
  done
  awk -v n="$n" -v raw="$raw" -v ours="$(cat "$ours"/*.chd | wc -c)" -v theirs="$(cat "$theirs"/*.chd | wc -c)" '
    /^A wall s/ { aw = $5 } /^B wall s/ { bw = $5 } /^A cpu s/ { ac = $5 } /^B cpu s/ { bc = $5 } /^A\/B wall/ { r = $4 }
    END {
      printf "%-34s %11d %11d %6.3f %8.2f %8.2f %7.1f %7s\n", "kestrum --jobs " n, raw, ours, ours / raw, aw, ac, raw / 1e6 / aw, (r == "" ? "n/a" : r "x")
      printf "%-34s %11d %11d %6.3f %8.2f %8.2f %7.1f\n", "chdman createcd -np " n " (loop)", raw, theirs, theirs / raw, bw, bc, raw / 1e6 / bw
    }' "$work/farm-$n.txt"
  echo "  $count discs: $same CHDs the same bytes, $sha the same SHA-1 but not the same bytes, $differ different"
}

echo "$(ls "$work"/discs/*.cue | wc -l) discs, $raw bytes; $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg); median of $runs runs"
printf "%-34s %11s %11s %6s %8s %8s %7s %7s\n" "command" "raw bytes" "CHD bytes" "ratio" "wall s" "cpu s" "MB/s" "time"
run_pair 2
[ "$jobs" = 2 ] || run_pair "$jobs"
echo "(time: kestrum's wall seconds over chdman's, pair by pair; farm-bench's full reports: $work/farm-*.txt)"
