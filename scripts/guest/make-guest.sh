#!/usr/bin/env bash
# Makes the emulated machine that runs 32-bit programs where this machine's own kernel may
# not: Debian's amd64 kernel (from its .deb, downloaded with apt-get, never installed) and a
# small busybox initramfs that mounts this machine's root file system read-only (9p) under a
# tmpfs overlay, so that every installed program is at the same path inside. Safe to run
# again: what is there already is kept.
# Usage: make-guest.sh [FOLDER]   (default: $KESTRUM_GUEST_DIR, else build-guest/ in the source tree)
# --download-only fetches the kernel package and stops.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
download_only=0
if [ "${1:-}" = --download-only ]; then download_only=1; shift; fi
guest="${1:-${KESTRUM_GUEST_DIR:-$here/build-guest}}"
mkdir -p "$guest/deb"

# The kernel package that linux-image-amd64 stands for now.
kernel_package="$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -1)"
[ -n "$kernel_package" ] || { echo "make-guest: apt-cache knows no linux-image-amd64 (run apt-get update)" >&2; exit 1; }
deb="$(ls "$guest/deb/${kernel_package}_"*.deb 2>/dev/null | head -1 || true)"
if [ -z "$deb" ]; then
  (cd "$guest/deb" && apt-get download -q "$kernel_package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true)
  deb="$(ls "$guest/deb/${kernel_package}_"*.deb 2>/dev/null | head -1 || true)"
  [ -n "$deb" ] || { echo "make-guest: apt-get download $kernel_package failed" >&2; exit 1; }
fi
[ "$download_only" = 1 ] && exit 0

# Made again when the kernel package or these scripts change.
stamp="$guest/made-from"
made_from="$(basename "$deb") $(cat "$0" "$here/scripts/guest/guest-init.sh" | sha1sum)"
if [ -f "$guest/vmlinuz" ] && [ -f "$guest/initrd.img" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$made_from" ]; then
  exit 0
fi
busybox="$(command -v busybox || true)"
# ldd fails on a static program.
[ -n "$busybox" ] && ! ldd "$busybox" >/dev/null 2>&1 ||
  { echo "make-guest: a static busybox is needed (the busybox-static package)" >&2; exit 1; }

unpacked="$guest/unpacked"
rm -rf "$unpacked" "$guest/initramfs"
mkdir -p "$unpacked"
dpkg-deb -x "$deb" "$unpacked"
cp "$unpacked"/boot/vmlinuz-* "$guest/vmlinuz"
modules="$(echo "$unpacked"/lib/modules/*)"

# The initramfs: busybox, the modules for virtio, 9p and overlayfs (in load order), the init.
root="$guest/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,mnt,modules}
cp "$busybox" "$root/bin/busybox"
for tool in sh mount umount mkdir insmod poweroff cat echo sleep chroot; do ln -s busybox "$root/bin/$tool"; done
n=0
for module in drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_modern_dev \
  drivers/virtio/virtio_pci_legacy_dev drivers/virtio/virtio_pci fs/netfs/netfs fs/fscache/fscache \
  net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p fs/overlayfs/overlay; do
  found="$(ls "$modules/kernel/$module".ko* 2>/dev/null | head -1 || true)"
  [ -n "$found" ] || { echo "make-guest: the kernel package has no $module module" >&2; exit 1; }
  case "$found" in
    *.xz) xz -dc "$found" >"$root/modules/$(printf %02d $n)-$(basename "$module").ko" ;;
    *.zst) zstd -qdc "$found" >"$root/modules/$(printf %02d $n)-$(basename "$module").ko" ;;
    *) cp "$found" "$root/modules/$(printf %02d $n)-$(basename "$module").ko" ;;
  esac
  n=$((n + 1))
done
cp "$here/scripts/guest/guest-init.sh" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$guest/initrd.img"
rm -rf "$unpacked" "$root"
echo "$made_from" >"$stamp"
