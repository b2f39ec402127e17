#!/usr/bin/env bash
# Builds the test disc at test time: compiles the test program for the emulated machine,
# lays out its ISO 9660 file system and writes every image kind with the disc builder.
#   prepare_disc.sh SOURCE_DIR WORK_DIR DISC_BUILDER MIPS_CC MIPS_OBJCOPY XORRISO
set -euo pipefail
src="$1" work="$2" builder="$3" cc="$4" objcopy="$5" xorriso="$6"

rm -rf "$work"
mkdir -p "$work"
"$cc" -march=r3000 -mabi=32 -EL -mno-abicalls -fno-pic -G0 -O2 -ffreestanding -fno-builtin \
  -nostdlib -nostartfiles -static -no-pie -msoft-float -fno-stack-protector \
  -Wall -Wextra -Werror -Wl,--build-id=none -T "$src/program/program.ld" \
  -o "$work/program.elf" "$src/program/crt0.S" "$src/program/main.c"
"$objcopy" -O binary "$work/program.elf" "$work/program.bin"

"$builder" files "$work/program.bin" "$work/files"
# No Rock Ridge or Joliet: the host's loader expects plain ISO 9660 directory records.
"$xorriso" -as mkisofs -quiet --norock -V KESTRUME2E -sysid PLAYSTATION -o "$work/disc.iso" "$work/files" \
  2>"$work/xorriso.log" || { cat "$work/xorriso.log" >&2; exit 1; }
"$builder" images "$work/disc.iso" "$work/images"
echo "test disc ready in $work/images"
ls -l "$work/images"
