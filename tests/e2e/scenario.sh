# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The frame of an end-to-end scenario script, sourced by it with the display
# number of its virtual X server:  . scenario.sh DISPLAY_NUMBER
# Makes the scratch folder $work, starts the X server (tools/xserver.sh; its
# screen from XSERVER_SCREEN if set), kills what is listed in $pids and
# removes $work at the end, and counts checks with ok [TEXT] and fail TEXT.
work=$(mktemp -d)
failures=0 passes=0
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../tools/xserver.sh"
start_xserver "$1"
pids+=("${xserver_pids[@]}")

ok()   { passes=$((passes + 1)); [ -z "${1:-}" ] || echo "ok: $1"; }
fail() { failures=$((failures + 1)); echo "FAIL: $1"; }

# click WINDOW X Y: a real click at that place of the window, made active first.
click() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}
# key WINDOW KEY...: real key strokes to the window, made active first.
key() { xdotool windowactivate --sync "$1" >/dev/null 2>&1; xdotool key --clearmodifiers "${@:2}"; sleep 0.3; }
# closed WINDOW: waits until the window is no longer visible.
closed() {
  for _ in $(seq 50); do
    xdotool search --all --onlyvisible --name "" 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.1
  done
  return 1
}
