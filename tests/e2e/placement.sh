#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Where the real program's windows stand under a real window manager (Xvfb
# with openbox, 1280 x 800), measured from outside by their outer frames:
#   placement.sh PROGRAM DRIVE_ROOT MARCH_MP3 CONTENT_SQL XREQUEST
# XREQUEST asks the window manager to maximize or restore a window
# (xrequest.cpp). Every window the program centres must stand centred (within
# 1 px) from the moment it is seen; the main window, opened maximized, must be
# restored to 772 x 545 inside, centred, every time and by every means.
set -u
program=$(readlink -f "$1") drive_root=$2 march_src=$(readlink -f "$3") content_sql=$(readlink -f "$4")
xrequest=$(readlink -f "$5")
march="$drive_root/c/KESTUVA/kestuva.mp3"
XSERVER_SCREEN=1280x800x24 . "$(dirname "$0")/scenario.sh" 121
screen_w=1280 screen_h=800

mkdir -p "$(dirname "$march")"; cp "$march_src" "$march"
title=$(basename "$program"); title=${title%%.*}; title=${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')

# outer WINDOW: "x y width height client-width client-height" of the frame the
# window manager drew around the window; fails while it has not framed it.
outer() {
  local info x y w h l r t b
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info"); y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^  Width:/ {print $2}' <<<"$info"); h=$(awk '/^  Height:/ {print $2}' <<<"$info")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
  [ -n "${b:-}" ] || return 1
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b)) $w $h"
}
# centred "x y w h ...": whether the frame stands centred on the screen, 1 px
# either way allowed (each coordinate 0 where it would be negative).
centred() {
  local x y w h ex ey; read -r x y w h _ <<<"$1"
  ex=$(( (screen_w - w) / 2 )); ey=$(( (screen_h - h) / 2 ))
  ((ex < 0)) && ex=0; ((ey < 0)) && ey=0
  (( x - ex <= 1 && ex - x <= 1 && y - ey <= 1 && ey - y <= 1 ))
}
# newest_window NAME [SECONDS]: the id of the newest visible window of that
# caption, once the window manager has framed it (5 s at most, or SECONDS).
newest_window() {
  local id
  for _ in $(seq $((${2:-5} * 20))); do
    id=$(xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | tail -1)
    [ -n "$id" ] && outer "$id" >/dev/null && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}
# check_centred WHAT WINDOW: centred when first seen framed and still 0.3 s later.
check_centred() {
  local first later; first=$(outer "$2"); sleep 0.3; later=$(outer "$2")
  if centred "$first" && [ "$first" = "$later" ]; then ok; else fail "$1 centred (first seen: $first; then: $later)"; fi
}
key() { xdotool windowactivate --sync "$1" >/dev/null 2>&1; xdotool key --clearmodifiers "${@:2}"; sleep 0.2; }

start() { # DIR: starts the program there; sets app_pid
  (cd "$1" && unset SESSION_MANAGER && exec "$program") >/dev/null 2>"$1/stderr" &
  app_pid=$!
  pids+=($app_pid)
}
finish() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && kill "$app_pid"
  wait "$app_pid" 2>/dev/null
}
new_db() { local dir; dir=$(mktemp -d "$work/case.XXXX"); sqlite3 "$dir/kestuva.dat" < "$content_sql"; echo "$dir"; }

# The main window restored by a task bar's request, by its frame's maximize
# button and by a double click on its title, on eight starts (a fault at the
# first restore of a session stays for the session), each restored four times.
# maximized WINDOW yes|no: waits until the window manager has done it.
maximized() {
  for _ in $(seq 60); do
    if xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q MAXIMIZED_VERT; then [ "$2" = yes ] && return 0
    else [ "$2" = no ] && return 0; fi
    sleep 0.05
  done
  return 1
}
# toggle_by HOW WINDOW: restores a maximized window or maximizes a restored one.
toggle_by() {
  local x y w h state
  read -r x y w h _ < <(outer "$2")
  if xprop -id "$2" _NET_WM_STATE | grep -q MAXIMIZED_VERT; then state=restore; else state=maximize; fi
  case $1 in
    request) "$xrequest" "$state" "$2" ;;
    button)  xdotool mousemove $((x + w - 27)) $((y + 9)) click 1 ;;      # the middle of the three title buttons
    title)   xdotool mousemove $((x + w / 2)) $((y + 9)) click --repeat 2 --delay 80 1 ;;
  esac
}
case_main_window_restored() {
  local dir; dir=$(new_db)
  local run how i main got
  local ways=(request button title)
  for run in $(seq 0 7); do
    start "$dir"
    main=$(newest_window "Kestuva Tarihi") || { fail "main window appears (start $run)"; finish; continue; }
    maximized "$main" yes || fail "main window opens maximized (start $run)"
    for i in 0 1 2 3; do
      how=${ways[$(( (run + i) % 3 ))]}
      toggle_by "$how" "$main"
      maximized "$main" no || { fail "restored by $how (start $run)"; continue; }
      got=""
      for _ in $(seq 40); do
        got=$(outer "$main")
        [ "$(cut -d' ' -f5,6 <<<"$got")" = "772 545" ] && centred "$got" && break
        sleep 0.05
      done
      sleep 0.3
      if [ "$(cut -d' ' -f5,6 <<<"$got")" = "772 545" ] && centred "$got" && [ "$(outer "$main")" = "$got" ]; then ok
      else fail "restored by $how: 772 x 545 inside, centred (start $run, restore $((i + 1)): $got; then: $(outer "$main"))"; fi
      toggle_by "$how" "$main"
      maximized "$main" yes || fail "maximized again by $how (start $run)"
    done
    kill "$app_pid"; finish
  done
}

# Without kestuva.dat: nine error boxes at start, one after the other, each centred.
case_start_up_boxes() {
  local run n box
  for run in 1; do
    local dir; dir=$(mktemp -d "$work/case.XXXX")
    start "$dir"
    n=0
    while box=$(newest_window "$title" 3); do
      n=$((n + 1)); check_centred "start-up box $n (start $run)" "$box"
      key "$box" Return
      closed "$box" || break
      [ $n -ge 12 ] && break
    done
    [ $n -eq 9 ] || fail "nine boxes without kestuva.dat (got $n, start $run)"
    local main; main=$(newest_window "Kestuva Tarihi") && key "$main" alt+F4
    finish
  done
}

# Windows opened after others, in two orders: the topic windows and About at
# their first showing, Ara, and a sultan window's "Confirm" box (a new box
# each time). A window shown again stands where it was left.
button_at() { # CAPTION -> "x y" in the main window
  case $1 in
    Dönemler) echo "80 60" ;;         "Önemli Kişiler") echo "240 60" ;;
    Savaşlar) echo "400 60" ;;        "Önemli Olaylar") echo "560 60" ;;
    Hakkında) echo "720 60" ;;        Padişahlar) echo "80 88" ;;
    "Devlet Teşkilatı") echo "240 88" ;; Antlaşmalar) echo "400 88" ;;
    Kronoloji) echo "560 88" ;;
  esac
}
open_window() { # MAIN STEP -> prints the window's id
  local xy
  case ${2%%:*} in
    Ara) key "$1" ctrl+f ;;
    *) xy=$(button_at "${2%%:*}")
       xdotool windowactivate --sync "$1" >/dev/null 2>&1
       xdotool mousemove --window "$1" ${xy% *} ${xy#* } click 1 ;;
  esac
  newest_window "${2#*:}" 20   # Ara may build its index first
}
confirm_box() { # MAIN RUN ROUND
  local sultan box
  sultan=$(newest_window Padişahlar) || { fail "a sultan window (run $2)"; return; }
  xdotool windowactivate --sync "$sultan" >/dev/null 2>&1
  xdotool mousemove --window "$sultan" 60 8 click 1; sleep 0.2
  key "$sultan" ctrl+Delete
  if box=$(newest_window Confirm); then
    check_centred "\"Confirm\" box $3 (run $2)" "$box"
    key "$box" Escape
    closed "$box" || fail "\"Confirm\" closes (run $2)"
  else fail "\"Confirm\" box $3 appears (run $2)"; fi
}
# Each order: steps "BUTTON:CAPTION", "Ara" (Ctrl+F) or "Confirm".
order_0=("Dönemler:Dönemler" "Hakkında:Hakkinda" "Ara:Ara" "Padişahlar:Padişahlar" Confirm "Kronoloji:Kronoloji"
         "Savaşlar:Savaşlar" Confirm "Önemli Olaylar:Olaylar" Confirm "Dönemler:Dönemler")
order_1=("Padişahlar:Padişahlar" Confirm "Ara:Ara" "Önemli Kişiler:Önemli Kişiler" Confirm
         "Devlet Teşkilatı:Devlet Teşkilatı" "Antlaşmalar:Antlaşmalar" "Hakkında:Hakkinda" Confirm "Ara:Ara")
case_windows_after_others() {
  local run
  for run in 0 1; do
    local dir; dir=$(new_db)
    start "$dir"
    local main; main=$(newest_window "Kestuva Tarihi") || { fail "main window appears (run $run)"; finish; continue; }
    sleep 0.5
    local -A seen=()
    local step round=0 id where caption
    local -n steps="order_$run"
    for step in "${steps[@]}"; do
      if [ "$step" = Confirm ]; then round=$((round + 1)); confirm_box "$main" "$run" "$round"; continue; fi
      caption=${step#*:}
      id=$(open_window "$main" "$step") || { fail "\"$caption\" opens (run $run)"; continue; }
      [ "$caption" = Padişahlar ] && continue   # placed by the window manager, maximized
      where=$(outer "$id")
      if [ -n "${seen[$caption]:-}" ]; then
        [ "$where" = "${seen[$caption]}" ] && ok || fail "\"$caption\" shown again where it was left (${seen[$caption]}; now $where)"
      else
        check_centred "\"$caption\" (run $run)" "$id"
        seen[$caption]=$(outer "$id")
      fi
      key "$id" alt+F4
      closed "$id" || fail "\"$caption\" closes (run $run)"
    done
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    key "$main" alt+F4
    finish
  done
}

case_main_window_restored; echo "restores: ${SECONDS} s"
case_start_up_boxes; echo "start-up boxes: ${SECONDS} s"
case_windows_after_others; echo "windows after others: ${SECONDS} s"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
