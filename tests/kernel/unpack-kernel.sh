#!/bin/sh
# Unpacks Debian's current kernel package (linux-image-amd64's image) into DEST for the
# kernel test's virtual machine: the kernel and the three HID modules it loads. The
# package is not installed, so no boot loader or initramfs hooks run on this machine.
# Usage: unpack-kernel.sh DEST
set -eu
dest=$1
image=$(apt-cache depends linux-image-amd64 | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
[ -n "$image" ] || { echo "unpack-kernel: apt knows no linux-image-amd64" >&2; exit 1; }
version=${image#linux-image-}
[ -f "$dest/boot/vmlinuz-$version" ] && exit 0
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
(cd "$download" && apt-get download -q "$image")
rm -rf "$dest" && mkdir -p "$dest"
dpkg-deb --fsys-tarfile "$download"/*.deb | tar -x -C "$dest" --wildcards \
  "./boot/vmlinuz-$version" "./lib/modules/$version/kernel/drivers/hid/hid.ko*" \
  "./lib/modules/$version/kernel/drivers/hid/uhid.ko*" "./lib/modules/$version/kernel/drivers/hid/hid-generic.ko*"
echo "unpack-kernel: $image in $dest"
