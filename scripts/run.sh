#!/bin/sh
# Installs the dependencies, builds, starts orvane-devsim with a touch controller and
# an LED controller, and opens Orvane Utility on them. Extra arguments replace the
# simulated devices: scripts/run.sh led, scripts/run.sh none (no device).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
bin=build/default
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Orvane Utility is a desktop program. To run it without a screen, use Xvfb:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' scripts/run.sh" >&2
  exit 1
fi
[ $# -gt 0 ] || set -- touch led
[ "$1" != none ] || set --
socket="${XDG_RUNTIME_DIR:-/tmp}/orvane-devsim.$$.sock"
"$bin/sim/devsim/orvane-devsim" --socket "$socket" "$@" &
devsim=$!
trap 'kill $devsim 2>/dev/null; wait $devsim 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -S "$socket" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
ORVANE_DEVSIM="$socket" "$bin/utility/orvane-utility"
