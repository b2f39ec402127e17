#!/usr/bin/env bash
# The 32-bit runs that windows_host_checks.sh and windows_window_checks.sh prepared and left
# in a job list (KESTRUM_GUEST_JOBS) because this kernel cannot run 32-bit programs: all of
# them in ONE boot of the emulated machine (scripts/guest/), each reported by name. Removes
# the prepared folders afterwards. Nothing to do (an empty or missing list) passes.
# Usage: windows_32bit_checks.sh SOURCE JOB_LIST
set -euo pipefail
source_dir="$1"; jobs="$2"
if [ ! -s "$jobs" ]; then echo "No 32-bit checks wait for the emulated machine."; exit 0; fi
share="$(mktemp -d)"
cleanup() {
  # The prepared folders: the last word of each job.
  while IFS='|' read -r _ command; do
    folder="$(eval "set -- $command"; echo "${!#}")"
    rm -rf "$folder"
  done <"$jobs"
  rm -rf "$share"
}
trap cleanup EXIT
cp "$jobs" "$share/jobs"
started=$SECONDS
status=0
bash "$source_dir/scripts/guest/run-in-guest.sh" --share "$share" --time-limit "${KESTRUM_GUEST_TIME_LIMIT:-2400}" \
  bash "$source_dir/tests/windows/windows_32bit_jobs.sh" "$share/jobs" "$share/results" || status=$?
echo "[$((SECONDS - started)) s] the emulated machine ended (status $status)"
passed=0 failed=0
while IFS='|' read -r name _; do
  result="$(sed -n "s/^$name|//p" "$share/results" 2>/dev/null | tail -1)"
  case "$result" in
    0) echo "PASSED: 32-bit $name (in the emulated machine)"; passed=$((passed + 1)) ;;
    "") echo "FAILED: 32-bit $name: no result from the emulated machine"; failed=$((failed + 1)) ;;
    *) echo "FAILED: 32-bit $name (exit status $result in the emulated machine)"; failed=$((failed + 1)) ;;
  esac
done <"$jobs"
echo "32-bit checks in the emulated machine: $passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$status" = 0 ]
