#!/usr/bin/env bash
# The compressed formats against chdman (mame-tools) on the same made-up PlayStation-like
# track, in one run: bench_container for our formats and the plain baselines, then chdman
# createcd/extractcd, then one table of figures and ratios.
#   bash bench/container_chdman.sh [build folder] [megabytes, default 100]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
megabytes="${2:-100}"
work=/tmp/kestrum-bench-chdman
rm -rf "$work" && mkdir -p "$work" && cd "$work"

sectors=$(( megabytes * 1000 * 1000 / 2352 ))
"$build/kestrum" sample track.bin --sectors "$sectors"
# The sample track is data up to 85 % of its sectors, then CD audio.
audio=$(( sectors * 85 / 100 ))
printf 'FILE "track.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 %02d:%02d:%02d\n' \
  $(( audio / 4500 )) $(( audio / 75 % 60 )) $(( audio % 75 )) > track.cue

KESTRUM_BENCH_TRACK="$work/track.bin" "$build/bench/bench_container" \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json

now() { date +%s.%N; }
t0=$(now); chdman createcd -i track.cue -o track.chd -f >/dev/null 2>&1; t1=$(now)
chdman extractcd -i track.chd -o out.cue -ob out.bin -f >/dev/null 2>&1; t2=$(now)
cmp -s out.bin track.bin && same=identical || same=DIFFERENT
python3 - "$work/bench.json" "$(stat -c %s track.bin)" "$(stat -c %s track.chd)" \
  "$(awk -v a="$t0" -v b="$t1" 'BEGIN{print b-a}')" "$(awk -v a="$t1" -v b="$t2" 'BEGIN{print b-a}')" "$same" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
raw, chd, chd_c, chd_d, same = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
b = {x["name"]: x for x in data["benchmarks"]}
mbs = lambda n: b[n]["bytes_per_second"] / 1e6
copy = mbs("PlainCopy/iterations:3/real_time")
plain_read = b["RandomRead/plain/real_time"]["real_time"]
chd_cs, chd_ds = raw / 1e6 / chd_c, raw / 1e6 / chd_d
print(f"\ntrack: {raw} bytes; baseline plain copy {copy:.0f} MB/s; plain random read {plain_read:.1f} us")
print(f"chdman createcd (2 cores): {chd_cs:.1f} MB/s, size {100*chd/raw:.1f}%; extractcd {chd_ds:.1f} MB/s; restored {same}")
print(f"\n{'format':7} {'size%':>6} {'x chd':>6} {'comp1':>8} {'comp2':>8} {'x chd':>6} {'decomp':>8} {'x copy':>7} {'x chd':>6} {'read us':>8} {'x plain':>8}")
for f in ["ez", "ebz", "elzma", "elzo", "secm"]:
    c1 = b[f"Compress/{f}/threads:1/iterations:1/real_time"]
    c2 = b[f"Compress/{f}/threads:2/iterations:1/real_time"]
    d = mbs(f"Decompress/{f}/iterations:2/real_time")
    r = b[f"RandomRead/{f}/real_time"]["real_time"]
    size = c1["size_percent"]
    print(f".{f:6} {size:6.1f} {size/(100*chd/raw):6.2f} {c1['bytes_per_second']/1e6:8.1f} {c2['bytes_per_second']/1e6:8.1f} "
          f"{c2['bytes_per_second']/1e6/chd_cs:6.2f} {d:8.1f} {d/copy:7.2f} {d/chd_ds:6.2f} {r:8.1f} {r/plain_read:8.1f}")
print("\nMB/s of raw track; comp1/comp2: 1 and 2 threads; x chd: ratio to chdman (size: smaller is better);")
print("x copy: ratio to the plain copy; read us: one random sector read that misses the window.")
PY
