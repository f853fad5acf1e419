#!/bin/sh
# Installs what the project needs to build, run and test, from Debian's packages.
set -eu
packages="cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libudev-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev umockdev libumockdev-dev xvfb xauth
  dpkg-dev desktop-file-utils"
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi
