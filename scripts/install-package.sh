#!/bin/sh
# Builds Orvane's Debian packages from this tree and installs them with apt: the build
# dependencies (scripts/install-deps.sh), the packages (scripts/build-packages.sh, in
# build/release/packages), then the named packages. As root or as a user with sudo.
#   scripts/install-package.sh [PACKAGE...]   (orvane by default; orvane-devsim the simulator)
set -eu
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- orvane
for package in "$@"; do
  case $package in
    orvane | orvane-devsim) ;;
    *) echo "install-package.sh: no package $package (orvane, orvane-devsim)" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
scripts/build-packages.sh
files=""
for package in "$@"; do files="$files $(ls ./build/release/packages/"${package}"_*.deb)"; done
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get install -y $files
