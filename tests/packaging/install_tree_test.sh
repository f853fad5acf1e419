#!/bin/sh
# Installs the build tree into a staging directory as a new user would, and checks what
# lands there: the programs with every library they need found, the icons, desktop
# entries that desktop-file-validate accepts and whose programs are installed, the
# programs' hardening, and the udev rule (checked by udevadm verify where this udev has it).
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
root="$stage/usr"

for file in bin/orvane-utility bin/flashwick bin/touchprobe lib/udev/rules.d/70-orvane.rules \
    share/pixmaps/orvane-utility.png share/icons/hicolor/128x128/apps/flashwick.png; do
    [ -f "$root/$file" ] || { echo "not installed: $file"; exit 1; }
done
for program in orvane-utility flashwick touchprobe; do
    if ldd "$root/bin/$program" | grep "not found"; then echo "$program misses a library"; exit 1; fi
done
# Hardened as Debian builds its packages: full RELRO with BIND_NOW, position independent,
# the stack protector, and fortified calls in the programs that make such calls.
for program in orvane-utility flashwick touchprobe; do
    binary="$root/bin/$program"
    readelf -d "$binary" | grep -q 'BIND_NOW' || { echo "$program is not linked with BIND_NOW"; exit 1; }
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || { echo "$program has no RELRO segment"; exit 1; }
    readelf -h "$binary" | grep -q 'DYN' || { echo "$program is not position independent"; exit 1; }
    nm -D "$binary" | grep -q '__stack_chk_fail' || { echo "$program has no stack protector"; exit 1; }
done
for program in orvane-utility flashwick; do
    nm -D "$root/bin/$program" | grep -q '_chk@' || { echo "$program has no fortified calls"; exit 1; }
done
for entry in orvane-utility flashwick touchprobe; do
    desktop="$root/share/applications/$entry.desktop"
    desktop-file-validate "$desktop"
    program=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$root/bin/$program" ] || { echo "$entry.desktop starts $program, which is not installed"; exit 1; }
done
if udevadm verify --help >/dev/null 2>&1; then
    udevadm verify "$root/lib/udev/rules.d/70-orvane.rules"
fi
echo "installed tree ok"
