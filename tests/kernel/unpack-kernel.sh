#!/bin/sh
# Unpacks Debian's current kernel package (linux-image-amd64's image) into DEST for the
# kernel tests' virtual machines: the kernel and the modules they load. The package is
# not installed, so no boot loader or initramfs hooks run on this machine.
# Usage: unpack-kernel.sh DEST
set -eu
dest=$1
# Under lib/modules/VERSION/kernel. The package has no modules.dep (depmod writes it
# on installation); each module's dependencies, from its "depends=" field, are here too.
modules="drivers/hid/hid drivers/hid/uhid drivers/hid/hid-generic drivers/hid/usbhid/usbhid
drivers/usb/common/usb-common drivers/usb/core/usbcore drivers/usb/gadget/udc/udc-core
drivers/usb/gadget/udc/dummy_hcd drivers/usb/gadget/libcomposite drivers/usb/gadget/function/usb_f_hid
fs/configfs/configfs"
image=$(apt-cache depends linux-image-amd64 | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }')
[ -n "$image" ] || { echo "unpack-kernel: apt knows no linux-image-amd64" >&2; exit 1; }
version=${image#linux-image-}
unpacked() {
  [ -f "$dest/boot/vmlinuz-$version" ] || return 1
  for module in $modules; do
    ls "$dest/lib/modules/$version/kernel/$module".ko* >/dev/null 2>&1 || return 1
  done
}
unpacked && exit 0
download=$(mktemp -d)
trap 'rm -rf "$download"' EXIT
(cd "$download" && apt-get download -q "$image")
rm -rf "$dest" && mkdir -p "$dest"
patterns=""
for module in $modules; do patterns="$patterns ./lib/modules/$version/kernel/$module.ko*"; done
# shellcheck disable=SC2086 # one pattern per module
dpkg-deb --fsys-tarfile "$download"/*.deb | tar -x -C "$dest" --wildcards "./boot/vmlinuz-$version" $patterns
echo "unpack-kernel: $image in $dest"
