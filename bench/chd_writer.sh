#!/usr/bin/env bash
# The CHD writer (kestrum compress --format chd) against chdman createcd on one Redump-style
# disc made here: a Mode 2 track of Form 1 data and Form 2 streams (XA/STR-like) from
# `kestrum sample`, then audio tracks of music-like sound, each in its own file with its
# pregap. One table: size and MB/s of chdman -np 2 and of ours at 1 and 2 threads with the
# same codecs (cdlz, cdzl, cdfl), ours with cdzs too; then restoring every sector of cdzs and
# of cdlz files (both ours, one codec each) with our reader, and bench_chd_codecs (the same
# comparison on files of tests/chd/make_chd.py).
#   bash bench/chd_writer.sh [build folder] [data megabytes, default 150] [audio tracks, default 6]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
megabytes="${2:-150}"
tracks="${3:-6}"
work=/tmp/kestrum-bench-chd-writer
rm -rf "$work" && mkdir -p "$work" && cd "$work"
kestrum="$build/kestrum"

sectors=$(( megabytes * 1000 * 1000 / 2352 ))
# The sample is data and streams up to 85 % of its sectors, then audio: the data track stops there.
"$kestrum" sample sample.bin --sectors $(( sectors * 100 / 85 )) >/dev/null
python3 "$here/make_bench_disc.py" sample.bin "$sectors" . "$tracks" 60
rm sample.bin
cue="Bench Disc.cue"
raw=$(cat Bench\ Disc\ \(Track\ *\).bin | wc -c)

now() { date +%s.%N; }
row() {  # name seconds file
  awk -v n="$1" -v s="$2" -v size="$(stat -c %s "$3")" -v raw="$raw" -v base="${4:-0}" \
    'BEGIN { printf "%-34s %12d %7.2f%% %8.1f %8s\n", n, size, 100 * size / raw, raw / 1e6 / s, (base > 0 ? sprintf("%.2fx", base / s) : "") }'
}
timed() {  # output-variable command...
  local t0 t1; t0=$(now); "${@:2}" >/dev/null 2>&1; t1=$(now)
  printf -v "$1" '%s' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

timed chdman_s chdman createcd -np 2 -i "$cue" -o chdman.chd -f
chdman extractcd -i chdman.chd -o chdman-out.cue -ob chdman-out.bin -f >/dev/null 2>&1
run_ours() {  # name threads codecs
  timed "$1" "$kestrum" compress --format chd --force --threads "$2" --codecs "$3" "$cue"
  mv "Bench Disc.chd" "$1.chd"
}
run_ours ours1 1 cdlz,cdzl,cdfl
run_ours ours2 2 cdlz,cdzl,cdfl
run_ours zs2 2 cdzs,cdzl,cdfl
run_ours only_cdzs 2 cdzs
run_ours only_cdlz 2 cdlz

# Every file must restore the disc: chdman's own check of ours, and ours read back.
chdman verify -i ours2.chd >/dev/null 2>&1 && verified=yes || verified=NO
chdman extractcd -i ours2.chd -o ours-out.cue -ob ours-out.bin -f >/dev/null 2>&1
cmp -s ours-out.bin chdman-out.bin && cat Bench\ Disc\ \(Track\ *\).bin | cmp -s - ours-out.bin && same=identical || same=DIFFERENT
cmp -s ours1.chd ours2.chd && threads_same=yes || threads_same=NO

decode() {  # output-variable chd
  timed "$1" "$kestrum" verify "$2"
}
decode dec_zs only_cdzs.chd
decode dec_lz only_cdlz.chd

echo
echo "disc: $raw bytes ($((sectors)) sectors of data and streams, $tracks audio tracks of 60 s); $(nproc) cores"
printf "%-34s %12s %8s %8s %8s\n" "writer" "bytes" "size" "MB/s" "x chdman"
row "chdman createcd -np 2 (cdlz,cdzl,cdfl)" "$chdman_s" chdman.chd
row "kestrum --threads 1 (cdlz,cdzl,cdfl)" "$ours1" ours1.chd "$chdman_s"
row "kestrum --threads 2 (cdlz,cdzl,cdfl)" "$ours2" ours2.chd "$chdman_s"
row "kestrum --threads 2 (cdzs,cdzl,cdfl)" "$zs2" zs2.chd "$chdman_s"
echo "ours at 2 threads: chdman verify $verified, extractcd $same to the tracks; 1 and 2 threads the same bytes: $threads_same"
echo "size of ours at 2 threads less chdman's: $(( $(stat -c %s ours2.chd) - $(stat -c %s chdman.chd) )) bytes"
echo
echo "restoring every sector with our reader (kestrum verify), files of one codec each, ours:"
awk -v raw="$raw" -v zs="$dec_zs" -v lz="$dec_lz" -v szs="$(stat -c %s only_cdzs.chd)" -v slz="$(stat -c %s only_cdlz.chd)" 'BEGIN {
  printf "  cdzs %8.1f MB/s (%.1f%% of the disc)\n  cdlz %8.1f MB/s (%.1f%% of the disc)\n  cdzs / cdlz: %.2fx\n",
         raw / 1e6 / zs, 100 * szs / raw, raw / 1e6 / lz, 100 * slz / raw, lz / zs }'
if [ -x "$build/bench/bench_chd_codecs" ]; then
  echo
  echo "bench_chd_codecs (files of tests/chd/make_chd.py, every frame through ChdFile):"
  "$build/bench/bench_chd_codecs" --benchmark_min_time=0.5 2>/dev/null | sed -n '/Sector bytes restored/,$p'
fi
