#!/bin/sh
# Builds every libFuzzer target under tests/fuzz/ (clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (60 by default), starting from
# its seed corpus: a seeds/ folder beside the target, and what its seed writer makes.
# Prints one line per target: executions and findings. Not part of the test command.
#   scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
root=$(pwd)
out="$root/build/fuzz"
mkdir -p "$out"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for project in tests/fuzz/*/; do
  name=$(basename "$project")
  build="$out/$name"
  cmake -S "$project" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 >/dev/null
  corpus="$build/corpus"
  seeds="$build/seeds"
  mkdir -p "$corpus" "$seeds" "$build/findings"
  [ -d "$project/seeds" ] && cp "$project"/seeds/* "$seeds"/
  for writer in "$build"/*_seeds; do
    [ -x "$writer" ] && "$writer" "$seeds" >/dev/null
  done
  for fuzzer in "$build"/*_fuzzer; do
    [ -x "$fuzzer" ] || continue
    log="$build/$(basename "$fuzzer").log"
    status=0
    "$fuzzer" -max_total_time="$seconds" -max_len=8192 -artifact_prefix="$build/findings/" \
      "$corpus" "$seeds" >"$log" 2>&1 || status=$?
    runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 | cut -d' ' -f2)
    findings=$(find "$build/findings" -type f | wc -l)
    printf '%-24s %12s executions  %3s findings%s\n' "$(basename "$fuzzer")" "${runs:-?}" "$findings" \
      "$([ "$status" -ne 0 ] && echo "  (see $log)")" >>"$summary"
  done
done
cat "$summary"
