#!/usr/bin/env bash
# Shows that a boot notices a wrong sector: one audio sector of a copy of the single-file disc
# is altered, and the boot must fail on that sector's checksum and on nothing else.
#   fault_check.sh IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...
set -uo pipefail
images="$1" work="$2"
shift 2
rm -rf "$work"
mkdir -p "$work/image"
cp "$images/cue/disc.bin" "$images/cue/disc.cue" "$work/image/"
line="$(grep '^E2E SEC 02 first ' "$images/expected-full.txt")"
time="$(echo "$line" | awk '{print $5}')"
IFS=: read -r m s f <<<"$time"
lba=$(((10#$m * 60 + 10#$s) * 75 + 10#$f - 150))
printf '\x5a\xa5' | dd of="$work/image/disc.bin" bs=1 seek=$((lba * 2352 + 1000)) conv=notrunc status=none
bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --reference "$work/image/disc.cue" \
  --expected "$images/expected-full.txt" "$@" >"$work/boot.log" 2>&1
status=$?
cat "$work/boot.log"
diff="$work/boot/reference/diff.txt"
removed="$(grep -c '^-E2E' "$diff" 2>/dev/null)"
added="$(grep -c '^+E2E' "$diff" 2>/dev/null)"
if ((status == 1)) && [[ "$removed" == 1 && "$added" == 1 ]] && grep -qx -- "-$line" "$diff" &&
   grep -q "^+E2E SEC 02 first $time sum " "$diff"; then
  echo "PASS: the altered sector, and only it, was reported"
  exit 0
fi
echo "FAIL: expected the boot to fail on '$line' alone (status $status)"
exit 1
