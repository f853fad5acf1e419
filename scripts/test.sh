#!/bin/sh
# Installs the dependencies and runs every test: the whole suite (its build stops at a
# warning), the threaded tests again under ThreadSanitizer, then the README's package
# recipe (scripts/build-packages.sh: a Release tree without tests, and its packages) and
# the packages' check: lintian, and unpacked into a scratch root, the programs answer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

# The tests' temporary files go into a folder of this run's own, which must be empty
# at the end; like /tmp, the tests' unprivileged children may reach their folders in
# it. The programs the tests start journal beside it, not into the account's journal.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -m 1777 "$scratch/tmp"
export TMPDIR="$scratch/tmp" TEST_TMPDIR="$scratch/tmp"
export ORVANE_JOURNAL="$scratch/journal.sqlite"
# Qt makes a runtime folder under TMPDIR where the session has none (root, CI): give it one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  mkdir -m 700 "$scratch/runtime"
  export XDG_RUNTIME_DIR="$scratch/runtime"
fi
ctest --preset default -j "$(nproc)"
scripts/test-tsan.sh
if [ -n "$(ls -A "$TMPDIR")" ]; then
  echo "FAIL: the tests left these in the temporary folder:" >&2
  ls -lA "$TMPDIR" >&2
  exit 1
fi

scripts/build-packages.sh
tests/packaging/package_test.sh build/release/packages
