#!/bin/sh
# Installs what the project needs to build, run and test, from Debian's packages, and
# the packages named as arguments (what one script alone needs, e.g. the benchmarks').
# As root or as a user with sudo.   scripts/install-deps.sh [PACKAGE...]
set -eu
packages="cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libudev-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev umockdev libumockdev-dev xvfb xauth
  dpkg-dev desktop-file-utils libfontconfig-dev libcli11-dev nlohmann-json3-dev libsqlite3-dev libpq-dev
  libutfcpp-dev libtomlplusplus-dev libcpp-httplib-dev libjs-chart.js"
# Packaging: manual pages, the packages' and metadata checks, udevadm for the rule.
packaging_packages="help2man lintian appstream udev"
# The journal push tests start a PostgreSQL server of their own (initdb, pg_ctl).
journal_packages="postgresql"
# The dashboard's page is tested in headless Chromium.
dashboard_packages="chromium"
# The pcapng export's test reads the file back with tshark.
capture_packages="tshark"
# The kernel test's virtual machine; qemu without its recommends, a desktop's worth.
vm_packages="qemu-system-x86 busybox-static cpio"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
updated=""
install_missing() {
  options=$1
  shift
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -n "$missing" ] || return 0
  [ -n "$updated" ] || $sudo apt-get update -q
  updated=yes
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $options $missing
}
install_missing "" $packages
install_missing --no-install-recommends $packaging_packages
install_missing --no-install-recommends $journal_packages
install_missing --no-install-recommends $dashboard_packages
install_missing --no-install-recommends $capture_packages
install_missing --no-install-recommends $vm_packages
install_missing "" "$@"
# That machine's kernel: Debian's package unpacked into the build folder, not installed.
root=$(cd "$(dirname "$0")/.." && pwd)
if ! "$root/tests/kernel/unpack-kernel.sh" "$root/build/vm-kernel"; then
  $sudo apt-get update -q
  "$root/tests/kernel/unpack-kernel.sh" "$root/build/vm-kernel"
fi
