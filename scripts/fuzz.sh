#!/bin/bash
# Builds the libFuzzer targets under tests/fuzz/ (clang++, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each, starting from its seed corpus: a seeds/
# folder beside the target, and what its seed writer makes. Prints one line per target:
# executions, seconds and findings. Not part of the test command.
#   scripts/fuzz.sh [-n RUNS] [-j JOBS] [SECONDS] [PROJECT...]
# SECONDS caps each target's time (60 by default); -n RUNS also stops a target after
# RUNS executions, whichever comes first; -j JOBS runs that many targets at once (1 by
# default). PROJECT names folders under tests/fuzz/ (every one by default). Findings land
# in build/fuzz/PROJECT/findings/, each target's output in build/fuzz/PROJECT/TARGET.log.
# Runs nice -n 19: the fuzzers share the machine with builds and tests.
#   scripts/fuzz.sh -n 10000000 -j 2 900
set -eu
cd "$(dirname "$0")/.."
runs=-1
jobs=1
while getopts n:j: option; do
  case "$option" in
  n) runs="$OPTARG" ;;
  j) jobs="$OPTARG" ;;
  *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=60
if [ $# -gt 0 ] && [ -z "${1//[0-9]/}" ]; then
  seconds="$1"
  shift
fi
projects=("$@")
# clang++ and its libFuzzer runtime, and what the targets build against.
scripts/install-deps.sh clang libclang-rt-14-dev
[ ${#projects[@]} -gt 0 ] || projects=($(cd tests/fuzz && ls -d */ | tr -d /))

root=$(pwd)
out="$root/build/fuzz"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Builds every project first, so that the runs share the cores with nothing else.
for name in "${projects[@]}"; do
  project="tests/fuzz/$name"
  build="$out/$name"
  nice -n 19 cmake -S "$project" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  nice -n 19 cmake --build "$build" -j 2 >/dev/null
  mkdir -p "$build/corpus" "$build/seeds" "$build/findings"
  if [ -d "$project/seeds" ]; then cp "$project"/seeds/* "$build/seeds"/; fi
  for writer in "$build"/*_seeds; do
    if [ -x "$writer" ]; then "$writer" "$build/seeds" >/dev/null; fi
  done
  for fuzzer in "$build"/*_fuzzer; do
    if [ -x "$fuzzer" ]; then echo "$fuzzer" >>"$work/targets"; fi
  done
done

# Runs one target and writes its summary line to $work/TARGET.
run() {
  local fuzzer="$1" build target log status=0
  build=$(dirname "$fuzzer")
  target=$(basename "$fuzzer")
  log="$build/$target.log"
  nice -n 19 "$fuzzer" -runs="$runs" -max_total_time="$seconds" -max_len=8192 \
    -artifact_prefix="$build/findings/" "$build/corpus" "$build/seeds" >"$log" 2>&1 || status=$?
  local done_line runs_made time_taken findings
  done_line=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | tail -1 || true)
  runs_made=$(echo "$done_line" | cut -d' ' -f2)
  time_taken=$(echo "$done_line" | cut -d' ' -f5)
  findings=$(find "$build/findings" -type f | wc -l)
  printf '%-24s %12s executions %6s s  %3s findings%s\n' "$target" "${runs_made:-?}" \
    "${time_taken:-?}" "$findings" "$([ "$status" -ne 0 ] && echo "  (see $log)")" >"$work/$target"
}

if [ -f "$work/targets" ]; then
  while read -r fuzzer; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run "$fuzzer" &
  done <"$work/targets"
  wait
  while read -r fuzzer; do cat "$work/$(basename "$fuzzer")"; done <"$work/targets"
fi
