#!/usr/bin/env bash
# Opening and reading a Redump-style disc of 9 tracks (a data track and 8 audio tracks, one
# file each, named by Game.cue), raw, in each compressed format and as a CHD, through the
# plug-in's own open and reads: this tree and an earlier commit side by side, in the same run
# on the same files (the earlier commit is built in a temporary folder with this tree's
# bench/disc_host.cpp, so both run the same measuring code).
#
#   bench/disc_compare.sh BASE_COMMIT [BUILD_DIR]
#
# BUILD_DIR (default build) must hold this tree's kestrum command and bench_disc_host.
# Environment: KESTRUM_BENCH_DATA_MB (data track, default 24), KESTRUM_BENCH_AUDIO_MB (each
# audio track, default 4), KESTRUM_BENCH_FORMATS (subset of "raw ez ebz elzma elzo secm chd"),
# KESTRUM_BENCH_CALLS and KESTRUM_BENCH_PACE as bench_disc_host reads them,
# KESTRUM_COMPARE_WORK (a folder to keep and reuse the earlier build and the discs in),
# KESTRUM_COMPARE_ROUNDS (default 3: each figure is the median of the rounds, the two builds
# alternating). With preload (this tree only) the host waits KESTRUM_BENCH_PRELOAD_WAIT seconds
# after the open.
set -euo pipefail
base=${1:?usage: disc_compare.sh BASE_COMMIT [BUILD_DIR]}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$here/build}" && pwd)
rounds=${KESTRUM_COMPARE_ROUNDS:-3}
formats=${KESTRUM_BENCH_FORMATS:-raw ez ebz elzma elzo secm chd}
if [[ -n ${KESTRUM_COMPARE_WORK:-} ]]; then
  work=$KESTRUM_COMPARE_WORK
  mkdir -p "$work"
  rm -f "$work"/*.txt
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

if [[ ! -x $work/base-build/bench/bench_disc_host ]]; then
  rm -rf "$work/base"
  mkdir -p "$work/base"
  git -C "$here" archive "$base" | tar -x -C "$work/base"
  mkdir -p "$work/base/bench"
  cp "$here/bench/disc_host.cpp" "$here/bench/CMakeLists.txt" "$work/base/bench/"
  find "$work/base/bench" -name '*.cpp' ! -name disc_host.cpp -delete
  cmake -S "$work/base" -B "$work/base-build" -DKESTRUM_TESTS=OFF -DKESTRUM_BENCH=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$work/base-build" -j2 --target bench_disc_host >/dev/null
fi
if [[ -f $build/CMakeCache.txt ]]; then
  cmake --build "$build" -j2 --target bench_disc_host kestrum >/dev/null
fi
old=$work/base-build/bench/bench_disc_host
new=$build/bench/bench_disc_host

disc=$work/disc
if [[ ! -f $disc/raw/Game.cue ]]; then
  mkdir -p "$disc/raw"
  python3 - "$disc/raw" "${KESTRUM_BENCH_DATA_MB:-24}" "${KESTRUM_BENCH_AUDIO_MB:-4}" <<'PY'
import math, os, random, sys
folder, data_mb, audio_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
S = 2352
rnd = random.Random(9)
def bcd(v): return (v // 10) << 4 | v % 10
sheet = []
# Track 1: Mode 2 sectors with headers, a mix of text-like, table-like and noise-like payloads.
sectors = data_mb * 1024 * 1024 // S
words = [b"SYSTEM", b"CNF", b"BOOT", b"cdrom:", b"SLUS", b"TEXTURE", b"MODEL", b"  ", b"\0\0\0\0"]
with open(os.path.join(folder, "Game (Track 1).bin"), "wb") as f:
    for i in range(sectors):
        m, s_, fr = divmod(i + 150, 4500)[0], (i + 150) % 4500 // 75, (i + 150) % 75
        head = b"\x00" + b"\xff" * 10 + b"\x00" + bytes([bcd(m), bcd(s_), bcd(fr), 2]) + b"\x00\x00\x08\x00" * 2
        kind = (i // 500) % 4
        if kind == 0:
            body = b"".join(rnd.choice(words) for _ in range(500))[: S - 24]
        elif kind == 1:
            body = bytes((j * 7 + i) & 0xFF if j % 4 else 0 for j in range(S - 24))
        elif kind == 2:
            body = rnd.randbytes(S - 24)
        else:
            body = bytes(S - 24)
        f.write(head + body.ljust(S - 24, b"\0"))
sheet.append('FILE "Game (Track 1).bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
# Tracks 2-9: music-like audio (a few tones with a slow envelope and a little noise).
frames = audio_mb * 1024 * 1024 // S * 588
for t in range(2, 10):
    name = "Game (Track %d).bin" % t
    tones = [rnd.uniform(80, 900) for _ in range(3)]
    out = bytearray()
    for n in range(frames):
        env = 0.5 + 0.5 * math.sin(n / 44100 * 0.7 * t)
        v = sum(math.sin(2 * math.pi * f * n / 44100) for f in tones) / 3
        l = int(9000 * env * v + rnd.gauss(0, 150))
        r = int(9000 * env * math.sin(2 * math.pi * tones[0] * n / 44100 + 0.3) + rnd.gauss(0, 150))
        out += max(-32768, min(32767, l)).to_bytes(2, "little", signed=True)
        out += max(-32768, min(32767, r)).to_bytes(2, "little", signed=True)
    open(os.path.join(folder, name), "wb").write(out)
    sheet.append('FILE "%s" BINARY\n  TRACK %02d AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n' % (name, t))
open(os.path.join(folder, "Game.cue"), "w").write("".join(sheet))
PY
fi
for format in $formats; do
  case $format in
    raw) ;;
    chd)
      [[ -f $disc/chd/Game.chd ]] || { mkdir -p "$disc/chd"
        chdman createcd -f -i "$disc/raw/Game.cue" -o "$disc/chd/Game.chd" >/dev/null 2>&1; } ;;
    *)
      if [[ ! -f $disc/$format/Game.cue ]]; then
        mkdir -p "$disc/$format"
        cp "$disc/raw"/*.bin "$disc/raw/Game.cue" "$disc/$format/"
        for f in "$disc/$format"/*.bin; do
          "$build/kestrum" compress --format "$format" --delete-source "$f" >/dev/null
        done
      fi ;;
  esac
done

image() { [[ $1 == chd ]] && echo "$disc/chd/Game.chd" || echo "$disc/$1/Game.cue"; }
for round in $(seq "$rounds"); do
  for format in $formats; do
    for mode in plain preload; do
      sides="OLD NEW"
      [[ $mode == preload ]] && sides=NEW  # the earlier build has no preload
      for side in $sides; do
        program=$old; [[ $side == NEW ]] && program=$new
        arg=""; [[ $mode == preload ]] && arg=preload
        line=$("$program" run "$(image "$format")" $arg 2>&1 >/dev/null | grep -E '^(RESULT|ERROR)' || true)
        echo "$side $format $mode $line" >>"$work/disc.txt"
      done
    done
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work/disc.txt" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    w = line.split()
    if len(w) < 4 or w[3] != "RESULT":
        print("failed:", line.strip()); continue
    runs.setdefault((w[1], w[2], w[0]), []).append([float(x) for x in w[4:12]])
def med(key, i):
    v = runs.get(key)
    return statistics.median(r[i] for r in v) if v else float("nan")
formats = []
for (f, m, s) in runs:
    if f not in formats: formats.append(f)
cols = ["open CPU ms", "open wall ms", "peak MB", "seq >1ms/1000", "seq max us", "jump >1ms/1000", "jump max us", "first read us"]
print("\nDefault settings: medians of the rounds, before -> after; 'x raw' is open CPU over the raw disc's of the same build")
print("%-6s %-18s %-12s %-18s %-18s %-16s %-20s %-16s %-20s %s" % (("format", cols[0], "x raw") + tuple(cols[1:])))
raw = {s: med(("raw", "plain", s), 0) for s in ("OLD", "NEW")}
for f in formats:
    o = lambda i: med((f, "plain", "OLD"), i)
    n = lambda i: med((f, "plain", "NEW"), i)
    cell = lambda i, fmt="%.1f": (fmt + " -> " + fmt) % (o(i), n(i))
    print("%-6s %-18s %-12s %-18s %-18s %-16s %-20s %-16s %-20s %s" % (
        f, cell(0), "%.2f -> %.2f" % (o(0) / raw["OLD"], n(0) / raw["NEW"]), cell(1), cell(2), cell(3), cell(4, "%.0f"),
        cell(5), cell(6, "%.0f"), cell(7, "%.0f")))
print("\nWith preload (4096 MB), after the wait: this tree only")
print("%-6s %-12s %-10s %-14s %-12s %-14s %-12s" % ("format", "peak MB", "seq >1ms", "seq max us", "jump >1ms", "jump max us", "first us"))
for f in formats:
    n = lambda i: med((f, "preload", "NEW"), i)
    print("%-6s %-12.1f %-10.1f %-14.0f %-12.1f %-14.0f %-12.0f" % (f, n(2), n(3), n(4), n(5), n(6), n(7)))
PY
