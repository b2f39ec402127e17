#!/usr/bin/env bash
# A long run of every fuzz target, several at once, each until it has executed RUNS inputs
# or SECONDS have passed, whichever comes first; then a table of executions, their rate,
# coverage (libFuzzer's cov and ft) and failures per target. The targets are built first as
# scripts/fuzz-short.sh builds them (clang, AddressSanitizer and UndefinedBehaviorSanitizer).
# New inputs go to BUILD_DIR/fuzz/found/NAME, a failing input to BUILD_DIR/fuzz/failed, each
# target's log to BUILD_DIR/fuzz/long/NAME.log; the corpus in the repository is only read.
# Exits 1 when any target failed (a crash, a leak, a timeout), after the table.
#   fuzz/run-long.sh [SECONDS] [JOBS] [RUNS] [BUILD_DIR] [TARGET...]
#   (defaults: 3600 s, 4 at a time, 10000000 inputs, build-fuzz, every target)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-3600}" jobs="${2:-4}" runs="${3:-10000000}" build="${4:-$here/build-fuzz}"
shift $(($# < 4 ? $# : 4))
bash "$here/scripts/fuzz-short.sh" "$here" "$build" 12 build-only
if [ $# -gt 0 ]; then
  targets=("$@")
else
  # The slowest first, so that the fast ones fill the cores they leave.
  mapfile -t targets < <(cd "$here/fuzz" && ls ./*.cpp | sed 's|^\./||; s/\.cpp$//' |
    awk '{print ($0 ~ /^(plugin_disc|open_disc|audio_sheet|chd_image)$/ ? 0 : 1), $0}' | sort | cut -d' ' -f2)
fi
logs="$build/fuzz/long"
mkdir -p "$logs" "$build/fuzz/failed"
run_one() {
  local name=$1 max_len
  max_len=$(sed -n "s/^set(fuzz_max_len_${name} \([0-9]*\))$/-max_len=\1/p" "$here/fuzz/CMakeLists.txt")
  mkdir -p "$build/fuzz/found/$name"
  # shellcheck disable=SC2086
  LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    nice -n 10 "$build/fuzz/fuzz_$name" -runs="$runs" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/fuzz/failed/$name-" \
    $max_len -dict="$here/fuzz/sheets.dict" "$build/fuzz/found/$name" "$here/fuzz/corpus/$name" \
    >"$logs/$name.log" 2>&1 || echo "$name: exit $?" >>"$logs/$name.log"
}
export -f run_one
export here build seconds runs logs
start=$(date +%s)
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
echo "fuzz targets: $(($(date +%s) - start)) s, $jobs at a time, at most $seconds s or $runs inputs each"
printf '%-18s %12s %9s %8s %8s %7s  %s\n' target executions exec/s seconds cov ft status
failed=0
for name in "${targets[@]}"; do
  log="$logs/$name.log"
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  status=ok
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY: |: exit [0-9]+$|Test unit written' "$log" || [ -z "$executed" ]; then
    status="FAILED (see $log)"
    failed=1
  fi
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  printf '%-18s %12s %9s %8s %8s %7s  %s\n' "$name" "${executed:--}" "${rate:--}" "${secs:--}" "${cov:--}" "${ft:--}" "$status"
done
exit "$failed"
