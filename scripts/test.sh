#!/bin/sh
# Installs the dependencies, builds, and runs every test: the whole suite, then the
# threaded tests again under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The programs the tests start journal their operations; keep those entries out of the
# account's own journal.
journal_dir=$(mktemp -d)
trap 'rm -rf "$journal_dir"' EXIT
export ORVANE_JOURNAL="$journal_dir/journal.sqlite"
ctest --preset default -j "$(nproc)"
scripts/test-tsan.sh
