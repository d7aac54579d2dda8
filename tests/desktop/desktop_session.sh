#!/usr/bin/env bash
# A person at the desktop: `zabowin gui` on a real X server (Xvfb, 1280x800) with a
# window manager (openbox), driven with xdotool. Each entry of the Ventes menu is opened
# and closed with Escape, an accounting export runs on a head office big enough to show
# its progress window and ends with its summary box, whose button opens the run's log; a
# second request for the Zabo window brings the open one to the front, and Ctrl+Q in that
# window must end the program within 5 seconds. Screenshots go to
# BUILD/screenshots/session-*.png (or the folder ZABOWIN_SHOTS names).
#   tests/desktop/desktop_session.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
shots="${ZABOWIN_SHOTS:-$build/screenshots}"
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "desktop session: $*" >&2
  import -window root "$shots/session-failure.png" 2>/dev/null || true
  exit 1
}

# Xvfb chooses a free display and tells its number: several sessions may run at once.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "no X server on $DISPLAY"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

zabowin="$build/zabowin"
"$zabowin" -C "$work/office" init >/dev/null
"$zabowin" -C "$work/office" demo-data --stores 8 --days 200 --tickets 40 --seed 3 >/dev/null
# The Zabo window with every store ticked: its count says 8 stores.
printf '\n[GenerationDesFichier]\nESelMag=1\nSMag=%s\n' "$(printf '1%.0s' $(seq 1000))" >>"$work/office/zabowin.ini"

# Waits for a window whose name matches $1 to be the active one; prints its id.
active_window() {
  for _ in $(seq 100); do
    local id name
    id=$(xdotool getactivewindow 2>/dev/null || true)
    name=$(xdotool getwindowname "$id" 2>/dev/null || true)
    if [[ -n $id && $name == $1 ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
shot() { import -window root "$shots/session-$1.png"; }

# Under the sanitizers, Qt's own allocations at exit are not this program's leaks.
(cd "$work/office" && ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" exec "$zabowin" gui >"$work/gui.log" 2>&1) &
gui=$!
pids+=($gui)
main=$(active_window "Central Zabo Win*") || fail "the main window did not come up"
sleep 0.5
shot main

# The three entries of the Ventes menu, then the DXR window; Escape closes each.
entry=0
for title in "- Exportation des ventes -" "*Format Zabo*" "*Importation*" "*DXR*"; do
  entry=$((entry + 1))
  xdotool windowactivate --sync "$main" key alt+v
  sleep 0.3
  # The menu opens on its first entry; the DXR entry follows a separator.
  for _ in $(seq $((entry - 1))); do xdotool key Down; done
  xdotool key Return
  window=$(active_window "$title") || fail "menu entry $entry did not open a window like '$title'"
  sleep 0.5
  shot "window-$entry"
  xdotool key Escape
  for _ in $(seq 50); do
    [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == Central\ Zabo\ Win* ]] && break
    sleep 0.1
  done
  [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == Central\ Zabo\ Win* ]] ||
    fail "Escape did not close window $entry ($title)"
done

# An accounting export of every day: its progress window, then its closing message.
xdotool windowactivate --sync "$main" key alt+v Return
active_window "- Exportation des ventes -" >/dev/null || fail "the accounting window did not open again"
sleep 0.5
xdotool key --delay 50 alt+o
sleep 0.4
shot progress
active_window "Exportation des ventes" >/dev/null || fail "no closing message after the export"
shot message
xdotool key Return
# The run is told in one summary box (the demo office has days whose update is
# incomplete: the days refused are named), whose button opens the run's log.
active_window "Traitement terminé*" >/dev/null || fail "no summary box after the export"
shot summary
xdotool key alt+v
active_window "*_E.INF" >/dev/null || fail "the summary box's button did not open the run's log"
shot log
xdotool key Escape
accounting=$(xdotool search --name -- "- Exportation des ventes -" | head -1)
[ -n "$accounting" ] || fail "the accounting window is gone after its run"
xdotool windowactivate --sync "$accounting"
xdotool key Escape
active_window "Central Zabo Win*" >/dev/null || fail "Escape did not close the accounting window"
sleep 0.5
shot journal

# The Zabo window, asked for a second time from the desk: the open one comes to the front.
open_zabo() {
  xdotool windowactivate --sync "$main" key alt+v
  sleep 0.3
  xdotool key Down Return
}
open_zabo
zabo=$(active_window "*Format Zabo*") || fail "the Zabo window did not open"
sleep 0.5
shot export-zabo
open_zabo
sleep 1
[[ $(xdotool getactivewindow) == "$zabo" ]] || fail "a second request did not bring the Zabo window to the front"
copies=$(xdotool search --onlyvisible --name "Format Zabo" | wc -l)
[ "$copies" -eq 1 ] || fail "$copies Zabo windows after a second request"

# Ctrl+Q in that window closes it and ends the program.
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
kill -0 "$gui" 2>/dev/null && fail "zabowin still runs 5 s after Ctrl+Q in a window"
wait "$gui" || fail "zabowin gui ended with status $?"
echo "desktop session ok: screenshots in $shots"
