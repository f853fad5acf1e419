#!/bin/sh
# Builds the threaded tests (chase worker, serial receive thread, hidraw report writer and
# composite reader, alone and sharing one node, the station's units on their threads) under
# ThreadSanitizer (the tsan preset) and runs them; any race report fails the run. Usage: scripts/test-tsan.sh [BUILD_DIR]
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build/tsan}
cmake --preset tsan -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target pattern_chase_tests dfu_serial_tests platform_threads_test station_run_tests -j "$(nproc)"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$build_dir/tests/utility/pattern_chase_tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$build_dir/tests/updater/dfu_serial_tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$build_dir/tests/platform/platform_threads_test"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$build_dir/tests/station/station_run_tests"
