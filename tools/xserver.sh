# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Shared by the scripts that drive the program in a virtual X server (the
# end-to-end scenarios and the screenshot tool). Source it, then call
# start_xserver FIRST_DISPLAY_NUMBER: it starts Xvfb on the first free display
# from that number on, with openbox (which honours "maximized"), a Turkish
# keyboard, and exports DISPLAY. The caller kills the ids in xserver_pids.

xserver_pids=()

start_xserver() {
  local n display=
  for n in $(seq "$1" $(($1 + 30))); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || { echo "no free X display" >&2; return 1; }
  Xvfb "$display" -screen 0 "${XSERVER_SCREEN:-1280x1024x24}" -noreset -nolisten tcp >/dev/null 2>&1 &
  xserver_pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox >/dev/null 2>&1 &
  xserver_pids+=($!)
  sleep 0.5
  setxkbmap tr 2>/dev/null || true
  unset QT_QPA_PLATFORM
  export SDL_AUDIODRIVER=dummy
}

# wait_window NAME [SECONDS]: prints the id of the newest visible window
# captioned exactly NAME, waiting for it at most SECONDS (10).
wait_window() {
  local name=$1 limit=${2:-10} id
  for _ in $(seq $((limit * 10))); do
    id=$(xdotool search --all --onlyvisible --name "^${name}\$" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
