#!/usr/bin/env bash
# Runs scripts/demo.sh as scripts/run.sh does and checks that it shows what it says it shows:
# the plug-in answering, every format restored identical, the damaged block found and the
# older game.bin kept. Usage: demo_check.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="$1" build="$2"
out="$(bash "$source_dir/scripts/demo.sh" "$build" 2>&1)"
status=$?
printf '%s\n' "$out"
fail() { echo "FAIL: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "scripts/demo.sh ended with status $status"
grep -q '^PSEgetLibName    -> KestrumCDR Image Driver$' <<<"$out" || fail "the plug-in did not answer"
"$build/kestrum" formats | grep -P '\twrites$' | cut -f1 | grep -q . || fail "kestrum formats lists nothing it writes"
for format in $("$build/kestrum" formats | grep -P '\twrites$' | cut -f1); do
  grep -Eq "^\.$format +[0-9]+ +[0-9.]+% +[0-9.]+ +[0-9.]+  identical$" <<<"$out" || fail ".$format not restored identical"
done
grep -q 'damaged block 1 (sectors ' <<<"$out" || fail "the damaged block was not reported"
grep -q '^game.bin now holds: older contents$' <<<"$out" || fail "the older game.bin was not kept"
! grep -Eq 'Traceback|No such file|DIFFERENT' <<<"$out" || fail "an error in the output"
echo "demo: as described"
