#!/usr/bin/env bash
# Side-by-side figures of this tree and an earlier commit, measured in the same run: the
# streaming host (bench_stream), ECM decode/encode beside a plain copy (bench_codec) and
# compression at 1 and 2 threads (bench_container). The earlier commit is built in a
# temporary folder with this tree's bench/ sources, so both run the same measuring code.
#
#   bench/stream_compare.sh BASE_COMMIT [BUILD_DIR]
#
# BUILD_DIR (default build) must hold this tree's bench_stream, bench_codec and
# bench_container. Environment: KESTRUM_BENCH_MB, KESTRUM_BENCH_CALLS, KESTRUM_BENCH_PACE,
# KESTRUM_BENCH_FORMATS, KESTRUM_BENCH_PATTERNS, KESTRUM_BENCH_MODES as bench_stream reads them;
# KESTRUM_COMPARE_PARTS (default
# "stream codec compress") picks what runs; KESTRUM_COMPARE_ROUNDS (default 2) repeats the
# codec and compression runs, alternating the two builds, and keeps the best of each.
# KESTRUM_COMPARE_BASE_BENCH names a commit whose bench/ sources the earlier build takes
# instead of this tree's, for an earlier commit whose headers lie elsewhere (the measuring
# code must be the same in both); bench/stream.cpp always comes from this tree, which builds
# against earlier commits too, so that both streaming hosts are the same program.
# KESTRUM_COMPARE_ECM_TOOL names the standalone ECM tool (bin2ecm) to run
# bench/ecm_tool_compare.sh with as a last part.
#
# The streaming table has, per format, cache mode and pattern, p50, p99, p99.9 and max per
# call in microseconds and the calls over 1 ms per 1000, before -> after; the first read after
# opening is shown apart (where a reader settles in: a jump, and the sector cache's storage).
set -euo pipefail
base=${1:?usage: stream_compare.sh BASE_COMMIT [BUILD_DIR]}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$here/build}" && pwd)
parts=${KESTRUM_COMPARE_PARTS:-stream codec compress}
rounds=${KESTRUM_COMPARE_ROUNDS:-2}
# KESTRUM_COMPARE_WORK names a folder to keep (and reuse) the earlier build in.
if [[ -n ${KESTRUM_COMPARE_WORK:-} ]]; then
  work=$KESTRUM_COMPARE_WORK
  rm -rf "$work/discs" "$work"/*.txt "$work"/*.csv
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# KESTRUM_COMPARE_REUSE=1 runs the earlier build already in KESTRUM_COMPARE_WORK as it is.
if [[ ${KESTRUM_COMPARE_REUSE:-} != 1 ]]; then
  if [[ ! -d $work/base ]]; then
    mkdir -p "$work/base"
    git -C "$here" archive "$base" | tar -x -C "$work/base"
  fi
  rm -rf "$work/base/bench"
  if [[ -n ${KESTRUM_COMPARE_BASE_BENCH:-} ]]; then
    git -C "$here" archive "$KESTRUM_COMPARE_BASE_BENCH" bench | tar -x -C "$work/base"
    cp "$here/bench/stream.cpp" "$work/base/bench/stream.cpp"
  else
    cp -r "$here/bench" "$work/base/bench"
  fi
  cmake -S "$work/base" -B "$work/base-build" -DKESTRUM_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/base-build" -j2 --target bench_stream bench_codec bench_container >/dev/null
fi
# A folder that is not a build tree holds ready programs (a snapshot taken while work goes on).
if [[ -f $build/CMakeCache.txt ]]; then
  cmake --build "$build" -j2 --target bench_stream bench_codec bench_container >/dev/null
fi
old=$work/base-build/bench
new=$build/bench
export KESTRUM_BENCH_MB=${KESTRUM_BENCH_MB:-60}

if [[ " $parts " == *" stream "* ]]; then
  mkdir -p "$work/discs"
  "$new/bench_stream" prepare "$work/discs"
  formats=${KESTRUM_BENCH_FORMATS:-plain .ez .ebz .elzma .elzo .secm}
  for format in $formats; do
    KESTRUM_BENCH_FORMATS=$format "$old/bench_stream" run "$work/discs" | sed 's/^/OLD /' >>"$work/stream.txt"
    KESTRUM_BENCH_FORMATS=$format "$new/bench_stream" run "$work/discs" | sed 's/^/NEW /' >>"$work/stream.txt"
  done
  python3 - "$work/stream.txt" <<'EOF'
import sys
rows, first = {}, {}
for line in open(sys.argv[1]):
    w = line.split()
    if len(w) < 6: continue
    side, kind, key = w[0], w[1], tuple(w[2:5])
    if kind == "RESULT": rows.setdefault(key, {})[side] = [float(x) for x in w[5:10]]
    if kind == "FIRST": first.setdefault(key, {})[side] = float(w[5])
print("\nStreaming, microseconds per call (before -> after, after/before); >1ms = calls over 1 ms per 1000")
print("%-7s %-4s %-10s %-24s %-24s %-24s %-26s %s" % ("format", "mode", "pattern", "p50", "p99", "p99.9", "max", ">1ms"))
for key, r in rows.items():
    if "OLD" not in r or "NEW" not in r: continue
    o, n = r["OLD"], r["NEW"]
    cell = lambda i: "%.0f -> %.0f (%.2f)" % (o[i], n[i], n[i] / o[i] if o[i] else float("nan"))
    print("%-7s %-4s %-10s %-24s %-24s %-24s %-26s %.1f -> %.1f" % (key + (cell(0), cell(1), cell(2), cell(3), o[4], n[4])))
if first:
    print("\nFirst read after opening (not in the figures above), microseconds, before -> after")
    for key, r in first.items():
        if "OLD" in r and "NEW" in r:
            print("%-7s %-4s %-10s %.0f -> %.0f" % (key + (r["OLD"], r["NEW"])))
EOF
fi

if [[ " $parts " == *" codec "* ]]; then
  for round in $(seq "$rounds"); do
    for side in old new; do
      dir=$old; [[ $side == new ]] && dir=$new
      "$dir/bench_codec" --benchmark_filter='BM_CopyBlock|BM_EcmEncode|BM_EcmDecode|BM_DecompressBlock' \
        --benchmark_format=csv 2>/dev/null | grep '^"BM_' | sed "s/^/$side,/" >>"$work/codec.csv"
    done
  done
  python3 - "$work/codec.csv" <<'EOF'
import csv, sys
best = {}
for row in csv.reader(open(sys.argv[1])):
    side, name, bps = row[0], row[1], row[6]
    if bps: best[(side, name)] = max(best.get((side, name), 0.0), float(bps) / 1e6)
names = sorted({n for _, n in best}, key=lambda n: (n.split("/")[0], n))
copy = {s: best.get((s, "BM_CopyBlock"), 0) for s in ("old", "new")}
print("\nECM and block decoding, MB/s of raw data (best of the rounds); content 0 Mode 1, 1 Mode 2 Form 1, 2 audio, 3 silence, 4 periodic; codec 0 .ez 1 .ebz 2 .elzma 3 .secm 4 .elzo")
print("%-32s %10s %10s %8s %12s %12s" % ("benchmark", "before", "after", "ratio", "before/copy", "after/copy"))
for n in names:
    o, w = best.get(("old", n), 0), best.get(("new", n), 0)
    print("%-32s %10.1f %10.1f %8.2f %12.4f %12.4f" % (n, o, w, w / o if o else 0, o / copy["old"] if copy["old"] else 0, w / copy["new"] if copy["new"] else 0))
EOF
fi

if [[ " $parts " == *" compress "* ]]; then
  for round in $(seq "$rounds"); do
    for side in old new; do
      dir=$old; [[ $side == new ]] && dir=$new
      "$dir/bench_container" --benchmark_filter='Compress/(ez|ebz|elzma)' --benchmark_format=csv 2>/dev/null |
        grep '^"Compress' | sed "s/^/$side,/" >>"$work/compress.csv"
    done
  done
  python3 - "$work/compress.csv" <<'EOF'
import csv, sys
best = {}
for row in csv.reader(open(sys.argv[1])):
    side, name, real = row[0], row[1], float(row[3])
    best[(side, name)] = min(best.get((side, name), 1e18), real)
print("\nCompression of the track, ms wall (best of the rounds) and 2-thread speed-up")
print("%-8s %12s %12s %10s %12s %12s %10s" % ("format", "before 1t", "before 2t", "x", "after 1t", "after 2t", "x"))
for f in ("ez", "ebz", "elzma"):
    get = lambda s, t: best.get((s, "Compress/%s/threads:%d/iterations:1/real_time" % (f, t)), float("nan"))
    o1, o2, n1, n2 = get("old", 1), get("old", 2), get("new", 1), get("new", 2)
    print("%-8s %12.0f %12.0f %10.2f %12.0f %12.0f %10.2f" % (f, o1, o2, o1 / o2, n1, n2, n1 / n2))
EOF
fi
if [[ -n ${KESTRUM_COMPARE_ECM_TOOL:-} ]]; then
  bash "$here/bench/ecm_tool_compare.sh" "$KESTRUM_COMPARE_ECM_TOOL" "$build"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
