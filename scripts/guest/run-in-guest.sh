#!/usr/bin/env bash
# Runs one command inside the emulated machine made by make-guest.sh (qemu-system-x86_64,
# TCG: no KVM needed), in the caller's folder and with the caller's environment, and exits
# with the command's exit status. Its standard output and error come back as it runs.
# Every program the command runs is this machine's own, seen read-only; what the command
# writes survives only inside the share folder (mounted read-write at its own path), so
# results go there. Programs must not be loaded from the share.
# Usage: run-in-guest.sh [--time-limit SECONDS] [--share FOLDER] COMMAND [ARGS...]
# Exit status: the command's; 124 when the time limit ended the guest; 125 when the guest
# could not start or ended without an answer (the message says which, with the console's end).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
limit="${KESTRUM_GUEST_TIME_LIMIT:-1800}"
share=""
while [ $# -gt 0 ]; do
  case "$1" in
    --time-limit) limit="$2"; shift 2 ;;
    --share) share="$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: run-in-guest.sh [--time-limit SECONDS] [--share FOLDER] COMMAND [ARGS...]" >&2; exit 2; }
guest="${KESTRUM_GUEST_DIR:-$here/build-guest}"
cannot_start() { echo "the 32-bit guest cannot start: $*" >&2; exit 125; }
command -v qemu-system-x86_64 >/dev/null || cannot_start "qemu-system-x86_64 is missing (the qemu-system-x86 package: run scripts/install-deps.sh)"
bash "$here/scripts/guest/make-guest.sh" "$guest" || cannot_start "make-guest.sh could not make it"

own_share=0
if [ -z "$share" ]; then share="$(mktemp -d)"; own_share=1; fi
share="$(cd "$share" && pwd)"
case "$share" in *[[:space:]]*) cannot_start "the share's path has blanks: $share" ;; esac
control="$share/.guest"
rm -rf "$control"
mkdir -p "$control"
: >"$control/stdout"
: >"$control/stderr"
cleanup() {
  [ -n "${tails:-}" ] && kill $tails 2>/dev/null || true
  if [ "$own_share" = 1 ]; then rm -rf "$share"; else rm -rf "$control"; fi
}
trap cleanup EXIT

# The job: the caller's folder and environment, then the command, its output into the share.
{
  printf 'cd %q || exit 125\n' "$PWD"
  export -p | grep -vE '^declare -x (BASHOPTS|SHELLOPTS|BASH_[A-Z_]*|PPID|UID|EUID|OLDPWD|PWD|SHLVL|_)='
  printf 'exec >%q 2>%q\n' "$control/stdout" "$control/stderr"
  printf 'exec'
  printf ' %q' "$@"
  printf '\n'
} >"$control/job"

tail -n +1 -f "$control/stdout" &
tails=$!
tail -n +1 -f "$control/stderr" >&2 &
tails="$tails $!"
status=0
timeout -k 10 "$limit" qemu-system-x86_64 -nodefaults -no-user-config -nographic -no-reboot \
  -machine pc -accel tcg,thread=multi -cpu max,-smap -smp 2 -m "${KESTRUM_GUEST_MEMORY:-3072}" \
  -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 kestrum_share=$share" \
  -serial "file:$control/console" -monitor none -nic none \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$share,mount_tag=share,security_model=none" \
  >"$control/qemu.out" 2>&1 || status=$?
sleep 0.5  # the tails print what came last
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "the 32-bit guest was stopped after $limit s; its console ended with:" >&2
  tail -5 "$control/console" >&2 2>/dev/null || true
  exit 124
fi
if [ ! -f "$control/started" ]; then
  reason="$(tail -5 "$control/qemu.out" "$control/console" 2>/dev/null | grep -v '^$' | tail -8 || true)"
  cannot_start "qemu-system-x86_64 exited with status $status before the guest was up:
$reason"
fi
if [ ! -f "$control/status" ]; then
  echo "the 32-bit guest ended before the command did; its console ended with:" >&2
  tail -8 "$control/console" >&2 || true
  exit 125
fi
exit "$(cat "$control/status")"
