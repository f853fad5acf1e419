#!/bin/sh
# Builds the benchmarks (Release, build/bench) and runs them all: the download paths
# over orvane-devsim and serial, the download recorded against unrecorded, the hidraw paths under umockdev, orvane station on 16
# units over orvane-devsim and under umockdev and through a 1,000-unit soak over
# orvane-devsim, the station window while 16 units flash, start-up under Xvfb, the
# dashboard's answers from PostgreSQL at 100,000 and 1,000,000 entries.
# Prints one table: each figure of the real programs beside its floor from the same run.
#   scripts/bench.sh [RUNS]   (RUNS: start-up runs of each program, 7 by default)
set -eu
cd "$(dirname "$0")/.."
runs="${1:-7}"
# The start-up benchmark watches the display through xcb.
scripts/install-deps.sh libxcb1-dev

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target orvane-devsim flashwick orvane-utility empty_window \
  download_paths_bench recording_bench hidraw_paths_bench startup_bench orvane orvane_all_bench journal_bench \
  station_devsim_bench station_hidraw_bench station_soak_bench station_window_bench dashboard_bench >&2

rows=$(mktemp)
log=$(mktemp)
trap 'rm -f "$rows" "$log"' EXIT
collect() { grep '^ROW' "$log" | cut -f2- >>"$rows" || echo "$1: no figures (see above)" >&2; }

echo "== download paths over orvane-devsim (socket, serial) and the watch tick" >&2
"$build/bench/download_paths_bench" >"$log" || true
collect download_paths_bench
echo "== USB download over orvane-devsim, recorded against unrecorded" >&2
"$build/bench/recording_bench" >"$log" || true
collect recording_bench
echo "== orvane flash --all over orvane-devsim" >&2
"$build/bench/orvane_all_bench" >"$log" || true
collect orvane_all_bench
echo "== hidraw paths under umockdev" >&2
umockdev-wrapper "$build/bench/hidraw_paths_bench" >"$log" || true
collect hidraw_paths_bench
echo "== orvane station, 16 units against 1, over orvane-devsim" >&2
"$build/bench/station_devsim_bench" >"$log" || true
collect station_devsim_bench
echo "== orvane station, 16 units against 1, hidraw under umockdev" >&2
umockdev-wrapper "$build/bench/station_hidraw_bench" >"$log" || true
collect station_hidraw_bench
echo "== orvane station soak, 1,000 units over orvane-devsim" >&2
"$build/bench/station_soak_bench" >"$log" || true
collect station_soak_bench
echo "== orvane-station window answering while 16 units flash over orvane-devsim" >&2
"$build/bench/station_window_bench" >"$log" || true
collect station_window_bench
echo "== journal append" >&2
(cd "$build" && bench/journal_bench) >"$log" || true
collect journal_bench
echo "== the dashboard's answers from PostgreSQL, 100,000 and 1,000,000 entries" >&2
"$build/bench/dashboard_bench" >"$log" || true
collect dashboard_bench
echo "== start-up under Xvfb" >&2
xvfb-run -a -s '-screen 0 1280x1024x24 -noreset' "$build/bench/startup/startup_bench" "$runs" \
  "$build/bench/startup/empty_window" "$build/bin/flashwick" "$build/bin/orvane-utility" >"$log" || true
collect startup_bench

echo
{
  printf 'Figure\tProgram\tFloor\tRatio\tGoal\n'
  cat "$rows"
} | awk -F '\t' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
  END { for (r = 1; r <= NR; r++) { line = ""
          for (i = 1; i <= 5; i++) line = line sprintf("%-" (width[i] + 2) "s", cell[r, i])
          print line } }'
