#!/bin/sh
# Checks the Debian packages that scripts/build-packages.sh made: lintian with no error
# and no warning, apt finds every dependency, each package's files (programs, udev rule,
# desktop entries, AppStream metadata, manual pages, icons in the folder of their pixel
# size, copyright, changelog), the station package without the simulator; then, unpacked
# into a scratch root, every program finds its libraries, answers --version with the
# package's version, and is hardened (BIND_NOW, RELRO, PIE, stack protector, fortified
# calls). Usage: package_test.sh PACKAGES_DIR
set -eu
packages=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in lintian appstreamcli desktop-file-validate dpkg-deb apt-get; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

# The one package of that name (several versions side by side would be ambiguous).
only() {
    found=$(ls "$packages"/"$1"_*.deb 2>/dev/null) || fail "no package $1 in $packages"
    [ "$(echo "$found" | wc -l)" -eq 1 ] || fail "several packages $1 in $packages"
}
only orvane
station=$found
only orvane-devsim
simulator=$found
version=$(dpkg-deb -f "$station" Version)

echo "lintian:"
# lintian leaves temporary files behind; they go with the work folder.
TMPDIR="$work" lintian --fail-on error,warning --display-info --pedantic "$station" "$simulator" ||
    fail "lintian reports errors or warnings"
# What apt would install with them; nothing is installed.
apt-get install --simulate "$station" "$simulator" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt cannot install the packages"; }

for package in "$station" "$simulator"; do dpkg-deb -x "$package" "$work/root"; done
root="$work/root"
dpkg-deb -c "$station" | grep -q 'orvane-devsim' && fail "the station package holds the simulator"
dpkg-deb -f "$station" Depends | grep -q 'libjs-chart\.js' || fail "the station package does not depend on libjs-chart.js (orvane dashboard serves its Chart.js)"
dpkg-deb -c "$simulator" | awk '{print $6}' | grep -q 'bin/orvane-devsim$' || fail "orvane-devsim is not packaged"

stations_programs="orvane-utility flashwick orvane-station touchprobe orvane orvane-credentials"
for program in $stations_programs orvane-devsim; do
    binary="$root/usr/bin/$program"
    [ -x "$binary" ] || fail "not packaged: $program"
    [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    if ldd "$binary" | grep "not found"; then fail "$program misses a library"; fi
    answer=$("$binary" --version 2>&1) || fail "$program --version failed: $answer"
    [ "$answer" = "$program $version" ] || fail "$program --version says \"$answer\", not \"$program $version\""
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

for entry in orvane-utility flashwick orvane-station touchprobe; do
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
