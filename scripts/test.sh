#!/bin/sh
# Installs the dependencies, builds, and runs every test: the whole suite, then the
# threaded tests again under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --preset default -j "$(nproc)"
scripts/test-tsan.sh
