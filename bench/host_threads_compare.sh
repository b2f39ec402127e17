#!/usr/bin/env bash
# Two host threads through the built plug-in (bench_host_threads): random data sector reads on
# one, CDRgetStatus every ms and CDRreadCDDA at 75 sectors a second on the other, on the
# Redump-style disc of bench/disc_compare.sh as .elzma, .ebz and CHD; this tree's library and
# an earlier one alternating in the same run.
#
#   bench/host_threads_compare.sh BASE_LIBRARY DISC_FOLDER [BUILD_DIR]
#
# BASE_LIBRARY: the earlier commit's libcdrkestrum.so (only its exports are used, so any build
# of it). DISC_FOLDER: the "disc" folder that bench/disc_compare.sh leaves in
# KESTRUM_COMPARE_WORK (with KESTRUM_BENCH_FORMATS including "ebz elzma chd").
# Environment: KESTRUM_COMPARE_ROUNDS (default 3; the median is shown), KESTRUM_BENCH_SECONDS
# (each run, default 3).
set -euo pipefail
base=${1:?usage: host_threads_compare.sh BASE_LIBRARY DISC_FOLDER [BUILD_DIR]}
disc=${2:?usage: host_threads_compare.sh BASE_LIBRARY DISC_FOLDER [BUILD_DIR]}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${3:-$here/build}" && pwd)
rounds=${KESTRUM_COMPARE_ROUNDS:-3}
seconds=${KESTRUM_BENCH_SECONDS:-3}
program=$build/bench/bench_host_threads
new=$build/libcdrkestrum.so
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq "$rounds"); do
  for format in elzma ebz chd; do
    image=$disc/$format/Game.cue
    [[ $format == chd ]] && image=$disc/chd/Game.chd
    for side in OLD NEW; do
      library=$base; [[ $side == NEW ]] && library=$new
      line=$("$program" "$library" "$image" "$seconds" 2>&1 >/dev/null | grep -E '^(RESULT|ERROR)' || true)
      echo "$side $format $line" >>"$out"
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    w = line.split()
    if len(w) < 3 or w[2] != "RESULT":
        print("failed:", line.strip()); continue
    runs.setdefault((w[1], w[0]), []).append([float(x) for x in w[3:11]])
names = ["status p50 us", "status p99 us", "status max us", "cdda p50 us", "cdda p99 us", "cdda max us",
         "first cdda us", "data reads"]
print("| format | side | " + " | ".join(names) + " |")
print("|---|---|" + "---|" * len(names))
for fmt in ["elzma", "ebz", "chd"]:
    for side in ["OLD", "NEW"]:
        v = runs.get((fmt, side))
        if not v: continue
        print("| %s | %s | " % (fmt, side) + " | ".join("%.1f" % statistics.median(r[i] for r in v) for i in range(8)) + " |")
PY
