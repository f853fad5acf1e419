#!/bin/sh
# Builds the Debian packages as a release: a Release tree without tests, then CPack's two
# packages (orvane, orvane-devsim) into its packages/ folder, in place of any older ones.
# The dependencies come first: scripts/install-deps.sh.
#   scripts/build-packages.sh [BUILD_DIR]   (build/release by default)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF
cmake --build "$build"
rm -rf "$build/packages"
cpack --config "$build/CPackConfig.cmake" -B "$build/packages"
