#!/usr/bin/env bash
# Boots the single-file disc through the plug-in with an .sbi file beside it and subchannel
# reading on, and shows what the host reported at a sector whose Q the .sbi file replaces.
#   sbi_boot.sh DISC_BUILDER IMAGES_DIR WORK_DIR BOOT_TEST_ARGS...
set -uo pipefail
builder="$1" images="$2" work="$3"
shift 3
rm -rf "$work"
mkdir -p "$work/image"
cp "$images/cue/disc.bin" "$images/cue/disc.cue" "$work/image/"
"$builder" sbi "$work/image/disc.sbi" || exit 1
bash "$(dirname "$0")/boot_test.sh" --work "$work/boot" --image "$work/image/disc.cue" --settings subenable=1 "$@"
status=$?
grep -F "Subchannel data: $work/image/disc.sbi" "$work/boot/plugin/output.log" >/dev/null ||
  { echo "FAIL: the plug-in did not use the .sbi file"; status=1; }
echo "What the host reported:"
grep -a 'E2E INFO subq' "$work/boot/plugin/output.log"
exit $status
