#!/usr/bin/env bash
# Runs inside the emulated machine: every job of the list ("NAME|COMMAND" lines), one after
# another, each line "NAME|STATUS" appended to the results file. The status is that of the
# last job that failed, else 0.
# Usage: windows_32bit_jobs.sh JOB_LIST RESULTS
set -uo pipefail
jobs="$1"; results="$2"
status=0
while IFS='|' read -r name command; do
  begun=$SECONDS
  echo "=== 32-bit $name"
  eval "$command" </dev/null
  result=$?
  echo "=== 32-bit $name: exit status $result after $((SECONDS - begun)) s"
  echo "$name|$result" >>"$results"
  [ "$result" = 0 ] || status=$result
done <"$jobs"
exit "$status"
