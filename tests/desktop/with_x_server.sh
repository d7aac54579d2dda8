#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb, screen WIDTHxHEIGHT) with a window
# manager (openbox), as on a person's desktop; exits with the command's status.
#   tests/desktop/with_x_server.sh 1024x600 COMMAND [ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/install-deps.sh"  # Xvfb, openbox, x11-utils among them
size=$1
shift
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display and tells its number: several servers may run at once.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "with_x_server: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
# The window manager is there once it has named itself on the root window (it may take
# seconds on a loaded machine, under the sanitizers).
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" ||
  { echo "with_x_server: openbox did not start" >&2; exit 1; }
status=0
"$@" || status=$?
exit $status
