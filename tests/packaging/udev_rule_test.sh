#!/bin/sh
# Checks the udev rule with Debian 12's udev, which has no "udevadm verify": in a
# mount namespace of its own, a private /etc/udev/rules.d holds the rule, and
# "udevadm test" reads every rules file and names the file and line of each one it
# cannot parse. A copy of the rule with a wrong operator must be flagged, so the check
# is known to see faults. Exits 77 (skipped) where no mount namespace can be made.
set -eu
rule=$1
command -v udevadm >/dev/null || { echo "FAIL: udevadm is not installed (scripts/install-deps.sh installs udev)"; exit 1; }
if [ "$(id -u)" -eq 0 ]; then unshare="unshare -m"; else unshare="unshare -rm"; fi
if ! $unshare true 2>/dev/null; then
    echo "skipped: no mount namespace can be made here to give udevadm a rules folder"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/good" "$work/bad"
cp "$rule" "$work/good/70-orvane.rules"
# A single '=' assigns, and ATTRS cannot be assigned: udev refuses the line.
sed 's/ATTRS{idVendor}=="126c"/ATTRS{idVendor}="126c"/' "$rule" >"$work/bad/70-orvane.rules"
cmp -s "$rule" "$work/bad/70-orvane.rules" && { echo "FAIL: the broken copy equals the rule"; exit 1; }

# Runs udevadm test with the rules of folder $1 in /etc/udev/rules.d; its output in $1.log.
run_udevadm() {
    $unshare sh -c 'mount -t tmpfs none /etc/udev/rules.d && cp "$1"/*.rules /etc/udev/rules.d/ &&
        udevadm test /sys/class/tty/tty0 2>&1' sh "$1" >"$1.log" || true
    grep -q 'Reading rules file: /etc/udev/rules.d/70-orvane.rules' "$1.log" ||
        { cat "$1.log"; echo "FAIL: udevadm did not read the rule"; exit 1; }
}
run_udevadm "$work/good"
run_udevadm "$work/bad"
if grep '70-orvane.rules:[0-9]' "$work/good.log"; then echo "FAIL: udev refuses lines of the rule"; exit 1; fi
grep -q '70-orvane.rules:[0-9]' "$work/bad.log" ||
    { echo "FAIL: udev took a rule with a wrong operator: the check sees nothing"; exit 1; }
echo "udev ($(udevadm --version)) parses the rule without complaint"
