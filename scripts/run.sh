#!/bin/sh
# Installs the dependencies, builds, starts orvane-devsim with a touch controller and
# an LED controller, and opens Orvane Utility on them. Extra arguments replace the
# simulated devices: scripts/run.sh led, scripts/run.sh none (no device).
set -eu
cd "$(dirname "$0")/.."
# The window needs a display: say so before minutes of installing and building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Orvane Utility is a desktop program. To run it without a screen, use Xvfb:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' scripts/run.sh" >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh
bin=build/default
[ $# -gt 0 ] || set -- touch led
[ "$1" != none ] || set --
# Qt wants a runtime folder of the user's own, mode 0700; root (sudo, a container)
# or a session without one has none, so make a private one for this run.
own_runtime=""
if [ "$(id -u)" -eq 0 ] || [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -O "$XDG_RUNTIME_DIR" ]; then
  own_runtime=$(mktemp -d "${TMPDIR:-/tmp}/orvane-runtime.XXXXXX")
  chmod 700 "$own_runtime"
  export XDG_RUNTIME_DIR="$own_runtime"
fi
socket="$XDG_RUNTIME_DIR/orvane-devsim.$$.sock"
"$bin/sim/devsim/orvane-devsim" --socket "$socket" "$@" >/dev/null &
devsim=$!
cleanup() {
  kill $devsim 2>/dev/null
  wait $devsim 2>/dev/null || true
  [ -z "$own_runtime" ] || rm -rf "$own_runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
i=0
while [ ! -S "$socket" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
ORVANE_DEVSIM="$socket" "$bin/utility/orvane-utility"
