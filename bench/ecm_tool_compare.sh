#!/usr/bin/env bash
# This system's ECM encoder and decoder beside the standalone ECM tool (bin2ecm / ecm2bin, a
# file tool), on the same made-up tracks as bench_codec's ECM benchmarks (Mode 1 and Mode 2
# Form 1 data sectors), file to file on both sides, with a plain copy of the same file as a
# floor. Each run is timed whole (reading, coding, writing); rounds alternate the two sides
# and the best of each is kept. The outputs are checked: both encoders must write the same
# .ecm file, and each decoder must restore the track from the other's file.
#
#   bench/ecm_tool_compare.sh PATH_TO_BIN2ECM [BUILD_DIR]
#
# The tool is not part of this system and is not installed by it: build it yourself and
# give its path (ecm2bin is the same program called by that name; a link is made here).
# BUILD_DIR (default build) holds bench_ecm_file. Environment: KESTRUM_BENCH_MB (track size,
# default 100), KESTRUM_COMPARE_ROUNDS (default 3).
set -euo pipefail
tool=$(realpath "${1:?usage: ecm_tool_compare.sh PATH_TO_BIN2ECM [BUILD_DIR]}")
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${2:-$here/build}" && pwd)
if [[ -f $build/CMakeCache.txt ]]; then
  cmake --build "$build" -j2 --target bench_ecm_file >/dev/null 2>&1
fi
ours=$build/bench/bench_ecm_file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$tool" "$work/bin2ecm"
ln -s "$tool" "$work/ecm2bin"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" "$ours" "${KESTRUM_BENCH_MB:-100}" "${KESTRUM_COMPARE_ROUNDS:-3}" <<'PY'
import filecmp, os, subprocess, sys, time

work, ours, mb, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
bin2ecm, ecm2bin = os.path.join(work, "bin2ecm"), os.path.join(work, "ecm2bin")

def timed(argv):
    """Wall seconds and CPU seconds (user + system) of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: " + " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime

def same(a, b):
    return filecmp.cmp(a, b, shallow=False)

print("\nECM, MB/s of raw track (best of %d rounds, wall / CPU), %d MB tracks" % (rounds, mb))
print("%-7s %-8s %16s %16s %16s %12s %12s" % ("content", "step", "plain copy", "tool", "ours", "ours/tool", "(CPU)"))
for kind in ("mode1", "form1"):
    track = os.path.join(work, kind + ".bin")
    subprocess.run([ours, "make", kind, str(mb), track], check=True)
    size = os.path.getsize(track) / 1e6
    t_ecm, o_ecm = track + ".tool.ecm", track + ".ours.ecm"
    t_back, o_back, copy = track + ".tool.back", track + ".ours.back", track + ".copy"
    best = {}
    def keep(key, result):
        w, c = result
        pw, pc = best.get(key, (1e18, 1e18))
        best[key] = (min(w, pw), min(c, pc))
    for _ in range(rounds):
        keep("copy", timed(["cp", track, copy]))
        keep(("encode", "tool"), timed([bin2ecm, track, t_ecm]))
        keep(("encode", "ours"), timed([ours, "encode", track, o_ecm]))
        keep(("decode", "tool"), timed([ecm2bin, o_ecm, t_back]))   # the tool restores our file
        keep(("decode", "ours"), timed([ours, "decode", t_ecm, o_back]))  # and we restore the tool's
        for f in (t_back, o_back, copy):
            if not same(f, track):
                sys.exit("%s does not restore %s" % (f, track))
        if not same(t_ecm, o_ecm):
            sys.exit("the two encoders wrote different .ecm files for " + kind)
        for f in (t_ecm, o_ecm, t_back, o_back, copy):
            os.remove(f)
    cw, cc = best["copy"]
    for step in ("encode", "decode"):
        tw, tc = best[(step, "tool")]
        ow, oc = best[(step, "ours")]
        cell = lambda w, c: "%7.0f / %-7.0f" % (size / w, size / c if c else float("inf"))
        print("%-7s %-8s %16s %16s %16s %12.2f %12.2f" % (kind, step, cell(cw, cc), cell(tw, tc), cell(ow, oc), tw / ow, tc / oc))
    os.remove(track)
print("(both encoders wrote identical .ecm files; each decoder restored the other's file exactly)")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
