#!/bin/sh
# The guest's first process (busybox). Mounts the host's root file system read-only over 9p
# under a tmpfs overlay, the caller's folder read-write at its own path, runs the job the
# host left in that folder, writes its exit status beside it and powers off.
# The kernel command line gives kestrum_share (the folder's path on the host).
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
say() { echo "guest: $*" >/dev/console; }
stop() { say "$*"; poweroff -f; sleep 60; }
for module in /modules/*.ko; do insmod "$module" || stop "cannot load $module"; done
mkdir -p /mnt/lower /mnt/rw /mnt/root
# Programs are loaded through the read-only share: the host's files do not change under a run.
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /mnt/lower ||
  stop "cannot mount the host's root"
mount -t tmpfs -o mode=755 tmpfs /mnt/rw
mkdir /mnt/rw/upper /mnt/rw/work
mount -t overlay overlay -o lowerdir=/mnt/lower,upperdir=/mnt/rw/upper,workdir=/mnt/rw/work /mnt/root ||
  stop "cannot mount the overlay"
mount -t proc proc /mnt/root/proc
mount -t sysfs sys /mnt/root/sys
mount -t devtmpfs dev /mnt/root/dev
mkdir -p /mnt/root/dev/pts /mnt/root/dev/shm
mount -t devpts devpts /mnt/root/dev/pts
mount -t tmpfs tmpfs /mnt/root/dev/shm
# Outputs only: programs loaded from a read-write 9p mount come in as zero pages.
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none share "/mnt/root$kestrum_share" ||
  stop "cannot mount $kestrum_share"
control="/mnt/root$kestrum_share/.guest"
echo started >"$control/started"
chroot /mnt/root /bin/bash "$kestrum_share/.guest/job"
echo $? >"$control/status"
sync
umount "/mnt/root$kestrum_share"
poweroff -f
