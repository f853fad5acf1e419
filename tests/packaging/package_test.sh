#!/bin/sh
# Builds the Debian packages from the build tree with CPack, as the README's recipe
# does from a Release tree, and checks them: lintian with no error and no warning,
# each package's files (programs, udev rule, desktop entries, AppStream metadata,
# manual pages, icons in the folder of their pixel size, copyright, changelog), the
# station package without the simulator, every program found its libraries, and the
# programs' hardening (BIND_NOW, RELRO, PIE, stack protector, fortified calls).
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in lintian appstreamcli desktop-file-validate dpkg-deb; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not build the packages"; }
station=$(ls "$work"/out/orvane_*.deb)
simulator=$(ls "$work"/out/orvane-devsim_*.deb)

echo "lintian:"
lintian --fail-on error,warning --display-info --pedantic "$work"/out/*.deb ||
    fail "lintian reports errors or warnings"

for package in "$station" "$simulator"; do dpkg-deb -x "$package" "$work/root"; done
root="$work/root"
dpkg-deb -c "$station" | grep -q 'orvane-devsim' && fail "the station package holds the simulator"
dpkg-deb -c "$simulator" | awk '{print $6}' | grep -q 'bin/orvane-devsim$' || fail "orvane-devsim is not packaged"

stations_programs="orvane-utility flashwick touchprobe orvane orvane-credentials"
for program in $stations_programs orvane-devsim; do
    binary="$root/usr/bin/$program"
    [ -x "$binary" ] || fail "not packaged: $program"
    [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    if ldd "$binary" | grep "not found"; then fail "$program misses a library"; fi
    readelf -d "$binary" | grep -q 'BIND_NOW' || fail "$program is not linked with BIND_NOW"
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
    readelf -h "$binary" | grep -q 'DYN' || fail "$program is not position independent"
    nm -D "$binary" | grep -q '__stack_chk_fail' || fail "$program has no stack protector"
    readelf -S "$binary" | grep -q '\.debug_info' && fail "$program is not stripped"
done
for program in orvane-utility flashwick; do
    nm -D "$root/usr/bin/$program" | grep -q '_chk@' || fail "$program has no fortified calls"
done
for package in orvane orvane-devsim; do
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$root/usr/share/doc/$package/copyright" || fail "$package has no machine-readable copyright"
    [ -f "$root/usr/share/doc/$package/changelog.gz" ] || fail "$package has no changelog"
done
[ -f "$root/usr/lib/udev/rules.d/70-orvane.rules" ] || fail "the udev rule is not packaged"

for entry in orvane-utility flashwick touchprobe; do
    desktop="$root/usr/share/applications/$entry.desktop"
    desktop-file-validate "$desktop"
    program=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$root/usr/bin/$program" ] || fail "$entry.desktop starts $program, which is not packaged"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".png >/dev/null 2>&1 || fail "$entry.desktop's icon $icon is not packaged"
done
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" || { cat "$work/appstream.log"; fail "$metainfo"; }
    launched=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
    [ -f "$root/usr/share/applications/$launched" ] || fail "$metainfo launches $launched, which is not packaged"
done
[ "$(ls "$root"/usr/share/metainfo/*.metainfo.xml | wc -l)" -eq 2 ] || fail "expected metainfo for the two windows"
# Each PNG sits in the folder of its own size: width and height from its IHDR chunk.
for png in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8}')
    [ "$folder" = "$size" ] || fail "$png is $size pixels, in folder $folder"
done
echo "packages ok: $(basename "$station") $(basename "$simulator")"
