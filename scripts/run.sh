#!/bin/sh
# Installs the dependencies, builds, starts orvane-devsim with a touch controller and
# an LED controller, and opens Orvane Utility on them. Extra arguments replace the
# simulated devices: scripts/run.sh led, scripts/run.sh none (no device).
# Without a display the window runs in a virtual one (Xvfb, installed with the rest).
set -eu
cd "$(dirname "$0")/.."
# Said before minutes of installing and building.
headless=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=yes
  echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): Orvane Utility will" >&2
  echo "run in a virtual display (Xvfb), where it cannot be seen. Ctrl-C ends it." >&2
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
"$bin/bin/orvane-devsim" --socket "$socket" "$@" >/dev/null &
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
export ORVANE_DEVSIM="$socket"
if [ -n "$headless" ]; then
  xvfb-run -a -s '-screen 0 1280x1024x24' "$bin/bin/orvane-utility"
else
  "$bin/bin/orvane-utility"
fi
