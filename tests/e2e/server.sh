#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The program on content a PostgreSQL server holds, as users at two desks
# meet it: the real binary on two X servers (Xvfb with openbox), driven with
# xdotool; what a box says and what a description holds read back over the
# clipboard (Ctrl+C), what a box says as a screen reader reads it (AT-SPI,
# boxtext.py), what the server holds with psql. Runs under
# tests/support/pgcluster.sh:
#   server.sh PROGRAM DRIVE_ROOT MARCH_MP3 CONTENT_SQL KESTUVA_PG XCLIPBOARD
# KESTUVA_PG loads the content (kestuva-pg), XCLIPBOARD prints the clipboard
# (xclipboard.cpp). KESTUVA_E2E_RUNS (default 1) runs the cases that many
# times.
set -u
[ -n "${KESTUVA_PG_HOST:-}" ] || { echo "server.sh: run it under tests/support/pgcluster.sh" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# On a session bus of its own, where the programs expose their windows.
if [ -z "${KESTUVA_E2E_BUS:-}" ]; then
  KESTUVA_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@" \
    2> >(grep --line-buffered -v -e "fd limit" -e "Activating service" -e "Successfully activated" >&2)
fi
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
program=$(readlink -f "$1") drive_root=$2 march_src=$(readlink -f "$3") content_sql=$(readlink -f "$4")
kestuva_pg=$(readlink -f "$5") xclipboard=$(readlink -f "$6")
. "$(dirname "$0")/scenario.sh" 71
desk_a=$DISPLAY
n=${#xserver_pids[@]}
start_xserver 81
pids+=("${xserver_pids[@]:$n}")
desk_b=$DISPLAY
export DISPLAY=$desk_a
unset SESSION_MANAGER KESTUVA_DATABASE

mkdir -p "$drive_root/c/KESTUVA"
cp "$march_src" "$drive_root/c/KESTUVA/kestuva.mp3"
title=$(basename "$program"); title=${title%%.*}; title=${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')
editor=$KESTUVA_PG_EDITOR_CONNINFO reader=$KESTUVA_PG_READER_CONNINFO
row="1299 Kuruluş"   # the chronology's first row

# on DISPLAY COMMAND...: COMMAND against that desk's X server.
on() { local -x DISPLAY=$1; shift; "$@"; }
count_windows() { xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# The clipboard's text, once it holds something other than $1.
clipboard_after() {
  local text
  for _ in $(seq 20); do
    text=$("$xclipboard" 2>/dev/null) && [ "$text" != "$1" ] && { printf '%s' "$text"; return 0; }
    sleep 0.1
  done
  printf '%s' "$text"
}
# box_text PID: what the program's error box says.
box_text() { /usr/bin/python3 "$here/boxtext.py" "$1" "$title"; }
# memo_text WINDOW: what the description of a topic window holds.
memo_text() {
  local before; before=$("$xclipboard" 2>/dev/null)
  click "$1" 260 200; key "$1" ctrl+a ctrl+c
  clipboard_after "$before"
}
# type_description WINDOW TEXT: the description replaced by TEXT.
type_description() { click "$1" 260 200; key "$1" ctrl+a; xdotool type --window "$1" --delay 20 "$2"; sleep 0.3; }
next_row() { click "$1" 471 51; }   # "İleri"
press_chronology() { click "$1" 560 88; }
press_periods() { click "$1" 80 60; }

# start NAME CONNINFO: the program in $work/NAME on the current display with
# the content on the server CONNINFO names; sets app_pid.
start() {
  mkdir -p "$work/$1"
  (cd "$work/$1" && KESTUVA_DATABASE=$2 exec "$program") >/dev/null 2>"$work/$1/stderr" &
  app_pid=$!
  pids+=("$app_pid")
}
# finish PID: waits for the program to end (at most 10 s); sets status.
finish() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then kill -9 "$1"; wait "$1" 2>/dev/null; status=killed; else wait "$1"; status=$?; fi
}
# The description of the chronology's first row as the server holds it.
held() { psql -X -A -t -q -d "$KESTUVA_PG_OWNER_CONNINFO" -c "SELECT aciklama FROM kronoloji WHERE kronoloji = '$row'"; }
check() { # WHAT GOT WANTED
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1 (got: \"$2\", wanted: \"$3\")"; fi
}
load_content() {
  sqlite3 "$work/content.dat" <"$content_sql" && "$kestuva_pg" load --replace --database "$KESTUVA_PG_OWNER_CONNINFO" \
    "$work/content.dat" >/dev/null && rm -f "$work/content.dat"
}
# open_chronology NAME CONNINFO: the program started and its chronology
# window open; sets app_pid, main and krono.
open_chronology() {
  start "$1" "$2"
  main=$(wait_window "Kestuva Tarihi" 15) || { fail "$1: the main window appears ($(cat "$work/$1/stderr"))"; return 1; }
  press_chronology "$main"
  krono=$(wait_window Kronoloji 5) || { fail "$1: Kronoloji opens"; return 1; }
}

refused="Row cannot be located for updating. Some values may have been changed since it was last read."

# Two desks on one server: the first stores the row; the second's store of
# the same row, made on what it read before, is refused with the box, keeps
# its text and overwrites nothing.
case_two_desks() {
  load_content || { fail "the content is loaded"; return; }
  local pid_a pid_b main_a main_b krono_a krono_b box
  on "$desk_a" open_chronology desk-a "$editor" || return
  pid_a=$app_pid main_a=$main krono_a=$krono
  on "$desk_b" open_chronology desk-b "$editor" || return
  pid_b=$app_pid main_b=$main krono_b=$krono
  on "$desk_a" type_description "$krono_a" "birinci masa"
  on "$desk_a" next_row "$krono_a"
  check "two desks: the first desk's store lands" "$(held)" "birinci masa"
  [ "$(on "$desk_a" count_windows "$title")" -eq 0 ] && ok || fail "two desks: no box at the first desk"
  on "$desk_b" type_description "$krono_b" "ikinci masa"
  on "$desk_b" next_row "$krono_b"
  if box=$(on "$desk_b" wait_window "$title" 5); then
    check "two desks: the second desk's store is refused with the box" "$(box_text "$pid_b")" "$refused"
    on "$desk_b" key "$box" Return
    on "$desk_b" closed "$box" || fail "two desks: the box closes"
    check "two desks: the second desk keeps its text" "$(on "$desk_b" memo_text "$krono_b")" "ikinci masa"
  else
    fail "two desks: the second desk's store is refused with a box"
  fi
  check "two desks: the first desk's text is not overwritten" "$(held)" "birinci masa"
  # The second desk ends with its text unstored: it says so on standard error.
  kill -TERM "$pid_b"
  finish "$pid_b"
  check "two desks: the second desk ends with status 0" "$status" 0
  grep -q "not stored: kronot .*ikinci masa" "$work/desk-b/stderr" && ok \
    || fail "two desks: the unstored text on standard error ($(cat "$work/desk-b/stderr"))"
  check "two desks: still the first desk's text" "$(held)" "birinci masa"
  on "$desk_a" key "$krono_a" alt+F4
  on "$desk_a" closed "$krono_a"
  on "$desk_a" key "$main_a" alt+F4
  finish "$pid_a"
  check "two desks: the first desk ends with status 0" "$status" 0
}

# A reader role may only read: its store gets the server's refusal in the
# box and the typed text stays.
case_reader() {
  load_content || { fail "the content is loaded"; return; }
  local box before; before=$(held)
  open_chronology reader "$reader" || return
  type_description "$krono" "okurun metni"
  next_row "$krono"
  if box=$(wait_window "$title" 5); then
    check "reader: the store is refused with the server's text" "$(box_text "$app_pid")" "permission denied for table kronoloji."
    key "$box" Return
    closed "$box" || fail "reader: the box closes"
    check "reader: the typed text stays" "$(memo_text "$krono")" "okurun metni"
  else
    fail "reader: the store is refused with a box"
  fi
  check "reader: the server's row unchanged" "$(held)" "$before"
  kill -TERM "$app_pid"
  finish "$app_pid"
  check "reader: ends with status 0" "$status" 0
}

# The server stopped while the program runs: a store gets a box saying the
# server cannot be reached, the typed text stays; once the server is back,
# the next store lands without a box.
case_server_stopped() {
  load_content || { fail "the content is loaded"; return; }
  local box text
  open_chronology stopped "$editor" || return
  type_description "$krono" "sunucu durdu"
  "$KESTUVA_PG_CTL" stop -m fast || fail "server stopped: pg_ctl stop"
  next_row "$krono"
  if box=$(wait_window "$title" 15); then
    text=$(box_text "$app_pid")
    case $text in
      "Could not reach the database server ("*) ok "server stopped: the store gets a clear box" ;;
      *) fail "server stopped: the store gets a clear box (got: \"$text\")" ;;
    esac
    key "$box" Return
    closed "$box" || fail "server stopped: the box closes"
  else
    fail "server stopped: the store gets a box"
  fi
  check "server stopped: the typed text stays" "$(memo_text "$krono")" "sunucu durdu"
  "$KESTUVA_PG_CTL" start || fail "server stopped: pg_ctl start"
  next_row "$krono"
  sleep 1
  [ "$(count_windows "$title")" -eq 0 ] && ok || fail "server back: no box at the next store"
  check "server back: the next store lands" "$(held)" "sunucu durdu"
  key "$krono" alt+F4
  closed "$krono"
  key "$main" alt+F4
  finish "$app_pid"
  check "server stopped: ends with status 0" "$status" 0
}

# The server cannot be reached at start: as with a missing file, a box for
# the connection and one for each of the eight cursors, then the main window;
# a topic window then says its table is closed.
case_unreachable_at_start() {
  local conninfo="host=$KESTUVA_PG_HOST/nirgends port=$KESTUVA_PG_PORT dbname=kestuva"
  start unreachable "$conninfo"
  local n=0 wrong=0 box text
  while box=$(wait_window "$title" 15); do
    n=$((n + 1))
    text=$(box_text "$app_pid")
    case $text in
      "Could not reach the database server (dbname=kestuva host=$KESTUVA_PG_HOST/nirgends port=$KESTUVA_PG_PORT): "?*) ;;
      *) wrong=$((wrong + 1)); echo "box $n: $text" ;;
    esac
    key "$box" Return
    closed "$box" || break
    [ $n -ge 20 ] && break
  done
  check "unreachable: nine boxes at start" "$n" 9
  check "unreachable: each says the server cannot be reached, with libpq's text" "$wrong" 0
  local main periods
  if main=$(wait_window "Kestuva Tarihi" 5); then
    ok "unreachable: the main window after the boxes"
    press_periods "$main"
    if periods=$(wait_window Dönemler 5); then
      next_row "$periods"
      if box=$(wait_window "$title" 5); then
        check "unreachable: \"İleri\" on a closed table" "$(box_text "$app_pid")" \
          "donemt: Cannot perform this operation on a closed dataset."
        key "$box" Return
        closed "$box"
      else
        fail "unreachable: \"İleri\" on a closed table gives a box"
      fi
      key "$periods" alt+F4
      closed "$periods"
    else
      fail "unreachable: Dönemler opens"
    fi
    key "$main" alt+F4
  else
    fail "unreachable: the main window after the boxes"
  fi
  finish "$app_pid"
  check "unreachable: ends with status 0" "$status" 0
}

runs=${KESTUVA_E2E_RUNS:-1}
for ((run = 1; run <= runs; run++)); do
  [ "$runs" -gt 1 ] && echo "run $run"
  case_two_desks
  case_reader
  case_server_stopped
  case_unreachable_at_start
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
