#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The program as a user meets it: the real binary in a real X server (Xvfb with
# openbox), driven from another process with xdotool; the database file and the
# exit status read afterwards.
#   e2e.sh PROGRAM DRIVE_ROOT MARCH_MP3 CONTENT_SQL XCLOSE SESSIONEND
# XREQUEST sends a desktop's close requests (xrequest.cpp), SESSIONEND is a session
# manager (sessionend.cpp).
set -u
program=$(readlink -f "$1") drive_root=$2 march_src=$(readlink -f "$3") content_sql=$(readlink -f "$4")
xrequest=$(readlink -f "$5") sessionend=$(readlink -f "$6")
march="$drive_root/c/KESTUVA/kestuva.mp3"
. "$(dirname "$0")/scenario.sh" 91

# count_windows NAME: how many visible windows carry that caption.
count_windows() { xdotool search --all --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
# gone NAME: waits until no visible window carries that caption.
gone() {
  for _ in $(seq 50); do [ "$(count_windows "$1")" -eq 0 ] && return 0; sleep 0.1; done
  return 1
}

# start DIR [SIGNAL]: starts the program in DIR, its standard error into
# DIR/stderr, with SIGNAL ignored from the start if given; sets app_pid. The
# program is a client of the session manager in $session_manager if set.
start() {
  (cd "$1" || exit
   [ -z "${2:-}" ] || trap '' "$2"
   if [ -n "${session_manager:-}" ]; then export SESSION_MANAGER=$session_manager; else unset SESSION_MANAGER; fi
   exec "$program") >/dev/null 2>"$1/stderr" &
  app_pid=$!
  pids+=($app_pid)
}
# finish: waits for the program to end (at most 10 s); sets status.
finish() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid"; status=killed; else wait "$app_pid"; status=$?; fi
}
new_db() {
  local dir; dir=$(mktemp -d "$work/case.XXXX")
  sqlite3 "$dir/kestuva.dat" < "$content_sql"
  echo "$dir"
}
march_in_place() { mkdir -p "$(dirname "$march")"; cp "$march_src" "$march"; }

# Places in the main window's client area: the button band starts 44 px down;
# buttons are 120 x 25 at lefts 20/180/340/500/660 and tops 4/32 on the band.
button_at() { # CAPTION -> "x y"
  case $1 in
    Dönemler) echo "80 60" ;;        "Önemli Kişiler") echo "240 60" ;;
    Savaşlar) echo "400 60" ;;       "Önemli Olaylar") echo "560 60" ;;
    Hakkında) echo "720 60" ;;       Padişahlar) echo "80 88" ;;
    "Devlet Teşkilatı") echo "240 88" ;; Antlaşmalar) echo "400 88" ;;
    Kronoloji) echo "560 88" ;;      Çıkış) echo "720 88" ;;
  esac
}
press() { # WINDOW CAPTION
  local xy; xy=$(button_at "$2"); click "$1" ${xy% *} ${xy#* }
}

# A file made with the sqlite3 shell in shapes other tools give it: a table
# whose file fills in a new row's number and name (AUTOINCREMENT, DEFAULT), a
# column named rowid, a table WITHOUT ROWID, descriptions of numeric affinity
# (MEMO, NOTE) given number-like texts. Each is stored twice, then again after
# the program is started anew; no error box may appear.
case_file_made_by_other_tools() {
  march_in_place
  local dir; dir=$(mktemp -d "$work/case.XXXX")
  sqlite3 "$dir/kestuva.dat" < "$content_sql"
  sqlite3 "$dir/kestuva.dat" "
    DROP TABLE KRONOLOJI;
    CREATE TABLE KRONOLOJI (NO INTEGER PRIMARY KEY AUTOINCREMENT, KRONOLOJI VARCHAR(50) DEFAULT 'Yeni kayıt',
      ACIKLAMA MEMO);
    DROP TABLE SAVASLAR;
    CREATE TABLE SAVASLAR (rowid INTEGER, SAVAS VARCHAR(50), ACIKLAMA NOTE);
    INSERT INTO SAVASLAR VALUES (2, 'Kosova Savaşı', '1389 yılı'), (NULL, 'Mohaç Savaşı', '1526 yılı');
    DROP TABLE ANTLASMA;
    CREATE TABLE ANTLASMA (ANLASMA VARCHAR(50) PRIMARY KEY, ACIKLAMA LONGTEXT) WITHOUT ROWID;
    INSERT INTO ANTLASMA VALUES ('Küçük Kaynarca Antlaşması', '1774'), ('Karlofça Antlaşması', '1699');"
  local title; title=$(basename "$program"); title=${title%%.*}; title=${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')
  # store WINDOW TEXT: the description replaced by TEXT, then "İleri".
  store() { click "$1" 260 200; key "$1" ctrl+a; xdotool type --window "$1" --delay 20 "$2"; click "$1" 471 51; }
  # expect WHAT SQL VALUE
  expect() {
    local got; got=$(sqlite3 "$dir/kestuva.dat" "$2")
    if [ "$got" = "$3" ] && [ "$(count_windows "$title")" -eq 0 ]; then ok "$1"; else
      fail "$1 (got: $got; error boxes: $(count_windows "$title"))"; fi
  }
  local kronoloji="SELECT NO || '|' || KRONOLOJI || '|' || typeof(ACIKLAMA) || '|' || CAST(ACIKLAMA AS TEXT) FROM KRONOLOJI"
  local savaslar="SELECT group_concat(SAVAS || '=' || CAST(ACIKLAMA AS TEXT), ';') FROM (SELECT * FROM SAVASLAR ORDER BY oid)"
  local antlasma="SELECT group_concat(ANLASMA || '=' || ACIKLAMA, ';') FROM ANTLASMA"
  local round main w
  for round in 1 2; do
    start "$dir"
    main=$(wait_window "Kestuva Tarihi" 10) || { fail "main window, start $round"; finish; return; }
    press "$main" Kronoloji
    if w=$(wait_window Kronoloji 5); then
      if [ $round = 1 ]; then
        store "$w" 007
        expect "a new row the file numbers and names, a number-like text" "$kronoloji" "1|Yeni kayıt|blob|007"
        store "$w" 1.50
        expect "that row stored again" "$kronoloji" "1|Yeni kayıt|blob|1.50"
      else
        store "$w" "1453 yılı"
        expect "that row stored after a new start" "$kronoloji" "1|Yeni kayıt|text|1453 yılı"
      fi
      key "$w" alt+F4
    else fail "Kronoloji opens, start $round"; fi
    press "$main" Savaşlar
    if w=$(wait_window Savaşlar 5); then
      if [ $round = 1 ]; then
        store "$w" 007; store "$w" 1.50
        expect "rows of a table with a column named rowid, in their order" "$savaslar" "Kosova Savaşı=007;Mohaç Savaşı=1.50"
      else
        store "$w" 0.50
        expect "the same after a new start" "$savaslar" "Kosova Savaşı=0.50;Mohaç Savaşı=1.50"
      fi
      key "$w" alt+F4
    else fail "Savaşlar opens, start $round"; fi
    press "$main" Antlaşmalar
    if w=$(wait_window Antlaşmalar 5); then
      store "$w" "0$round"; store "$w" "0$round.0"
      expect "a table WITHOUT ROWID, start $round" "$antlasma" "Karlofça Antlaşması=0$round;Küçük Kaynarca Antlaşması=0$round.0"
      key "$w" alt+F4
    else fail "Antlaşmalar opens, start $round"; fi
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    press "$main" Çıkış
    finish
    [ "$status" = 0 ] || fail "ends with status 0 after start $round (got $status)"
  done
}


case_main_window_and_buttons() {
  march_in_place
  local dir; dir=$(new_db)
  start "$dir"
  local main; main=$(wait_window "Kestuva Tarihi") || { fail "main window appears"; finish; return; }
  if xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED_VERT; then ok "main window maximized"; else fail "main window maximized"; fi

  local pair caption window
  for pair in "Dönemler:Dönemler" "Önemli Kişiler:Önemli Kişiler" "Savaşlar:Savaşlar" \
              "Önemli Olaylar:Olaylar" "Hakkında:Hakkinda" "Devlet Teşkilatı:Devlet Teşkilatı" \
              "Antlaşmalar:Antlaşmalar" "Kronoloji:Kronoloji"; do
    caption=${pair%%:*} window=${pair#*:}
    press "$main" "$caption"
    local id; id=$(wait_window "$window" 5) || { fail "\"$caption\" opens \"$window\""; continue; }
    key "$id" alt+F4
    if gone "$window"; then ok "\"$caption\" opens and closes \"$window\""; else fail "\"$window\" closes"; fi
  done

  # The chronology window: a description typed and "İleri" pressed is stored.
  press "$main" Kronoloji
  local krono; krono=$(wait_window Kronoloji 5)
  if [ -n "$krono" ]; then
    click "$krono" 260 200            # into the memo
    xdotool type --window "$krono" --delay 20 "uçtu"
    click "$krono" 471 51             # İleri
    key "$krono" alt+F4
    local text; text=$(sqlite3 "$dir/kestuva.dat" "SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")
    case $text in *uçtu*) ok "typed description stored after İleri" ;; *) fail "typed description stored after İleri (got: $text)" ;; esac
  else
    fail "Kronoloji opens for typing"
  fi

  press "$main" Padişahlar
  wait_window Padişahlar 5 >/dev/null
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  press "$main" Padişahlar
  sleep 1
  if [ "$(count_windows Padişahlar)" -eq 2 ]; then ok "Padişahlar twice gives two windows"; else fail "Padişahlar twice gives two windows ($(count_windows Padişahlar))"; fi

  local sultan; sultan=$(wait_window Padişahlar 2)
  local before; before=$(sqlite3 "$dir/kestuva.dat" "SELECT count(*) FROM PADISAH")
  click "$sultan" 60 8                # the first row of the list
  key "$sultan" ctrl+Delete
  local confirm; confirm=$(wait_window Confirm 5) && key "$confirm" Return
  sleep 0.5
  local after; after=$(sqlite3 "$dir/kestuva.dat" "SELECT count(*) FROM PADISAH")
  if [ "$after" -eq $((before - 1)) ]; then ok "Ctrl+Delete then Enter deletes a sultan"; else fail "Ctrl+Delete then Enter deletes a sultan ($before -> $after)"; fi

  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  press "$main" Çıkış
  finish
  if [ "$status" = 0 ]; then ok "Çıkış ends with status 0"; else fail "Çıkış ends with status 0 (got $status)"; fi
}

case_march_missing() {
  rm -f "$march"
  local dir; dir=$(new_db)
  local before; before=$(sha256sum "$dir/kestuva.dat")
  start "$dir"
  local box; box=$(wait_window "Application Error" 10) || { fail "Application Error box without the march"; finish; return; }
  if xdotool search --all --onlyvisible --name "Kestuva Tarihi" >/dev/null 2>&1; then fail "no main window before the box"; fi
  key "$box" Return
  finish
  if [ "$status" = 1 ]; then ok "missing march ends with status 1"; else fail "missing march ends with status 1 (got $status)"; fi
  [ "$before" = "$(sha256sum "$dir/kestuva.dat")" ] && ok "database untouched without the march" || fail "database untouched without the march"
}

case_database_missing() {
  march_in_place
  local dir; dir=$(mktemp -d "$work/case.XXXX")
  local title; title=$(basename "$program"); title=${title%%.*}; title=${title:0:1}$(echo "${title:1}" | tr '[:upper:]' '[:lower:]')
  start "$dir"
  local n=0 box
  while box=$(wait_window "$title" 5); do
    n=$((n + 1)); key "$box" Return
    closed "$box" || break
    [ $n -ge 20 ] && break
  done
  if [ $n -eq 9 ]; then ok "nine error boxes without kestuva.dat"; else fail "nine error boxes without kestuva.dat (got $n)"; fi
  local main; main=$(wait_window "Kestuva Tarihi" 5) && ok "main window after the boxes" || fail "main window after the boxes"
  [ -n "$main" ] && key "$main" alt+F4
  finish
  [ "$status" = 0 ] && ok "ends with status 0 without kestuva.dat" || fail "ends with status 0 without kestuva.dat (got $status)"
  [ ! -e "$dir/kestuva.dat" ] && ok "no database created" || fail "no database created"
}

case_database_read_only() {
  march_in_place
  local dir; dir=$(new_db)
  chmod 0444 "$dir/kestuva.dat"
  local before; before=$(sha256sum "$dir/kestuva.dat")
  start "$dir"
  local main; main=$(wait_window "Kestuva Tarihi" 10) && ok "runs on a read-only database" || fail "runs on a read-only database"
  if [ -n "$main" ]; then
    press "$main" Kronoloji
    local krono; krono=$(wait_window Kronoloji 5)
    if [ -n "$krono" ]; then
      click "$krono" 260 200; xdotool type --window "$krono" --delay 20 "abc"; click "$krono" 471 51
      key "$krono" alt+F4
    fi
    key "$main" alt+F4
  fi
  finish
  # A root user may write to a 0444 file; the program still must not.
  [ "$before" = "$(sha256sum "$dir/kestuva.dat")" ] && ok "read-only database unchanged" || fail "read-only database unchanged"
}

# Every way the program is ended, with text typed into the chronology's first
# description and not yet stored (no move after it): the program ends with
# status 0, leaves no process behind, and the text is in the file.
#   quit         "Çıkış" (the chronology window closed first)
#   alt+F4       Alt+F4 on the main window (the chronology window closed first)
#   close box    the window manager's close request, as for the close box
#   TERM HUP INT the signal, while the chronology window is shown modally
#   task bar     the task bar's close request (_NET_CLOSE_WINDOW) for the main
#                window while the chronology window is shown modally
#   close box while modal   WM_DELETE_WINDOW to the main window, likewise
#   task bar while About    the About window shown modally
#   nohup        SIGHUP ignored from the start stays ignored; then "Çıkış"
#   refused      another program changes the row, then SIGTERM: nothing waits
#                for a click; the refusal and the typed text on standard error
case_endings() {
  march_in_place
  local how
  for how in quit alt+F4 "close box" TERM HUP INT "task bar" "close box while modal" \
             "task bar while About" nohup refused; do
    local dir; dir=$(new_db)
    if [ "$how" = nohup ]; then start "$dir" HUP; else start "$dir"; fi
    local main; main=$(wait_window "Kestuva Tarihi") || { fail "$how: main window appears"; finish; continue; }
    press "$main" Kronoloji
    local krono; krono=$(wait_window Kronoloji 5) || { fail "$how: Kronoloji opens"; finish; continue; }
    click "$krono" 260 200
    xdotool type --window "$krono" --delay 20 "uçtu"
    sleep 0.3
    case $how in
      quit|alt+F4|"close box"|nohup|"task bar while About")
        key "$krono" alt+F4
        gone Kronoloji || fail "$how: Kronoloji closes" ;;
    esac
    case $how in
      quit) press "$main" Çıkış ;;
      alt+F4) key "$main" alt+F4 ;;
      "close box") "$xrequest" delete "$main" ;;
      TERM|HUP|INT) kill -"$how" "$app_pid" ;;
      "task bar") "$xrequest" close "$main" ;;
      "close box while modal") "$xrequest" delete "$main" ;;
      "task bar while About")
        press "$main" Hakkında
        wait_window Hakkinda 5 >/dev/null || fail "$how: About opens"
        "$xrequest" close "$main" ;;
      nohup)
        kill -HUP "$app_pid"; sleep 1
        if kill -0 "$app_pid" 2>/dev/null; then ok "$how: SIGHUP ignored"; else fail "$how: SIGHUP ignored"; fi
        xdotool windowactivate --sync "$main" >/dev/null 2>&1
        press "$main" Çıkış ;;
      refused)
        sqlite3 "$dir/kestuva.dat" "UPDATE KRONOLOJI SET ACIKLAMA = 'başkası' WHERE rowid = 1"
        kill -TERM "$app_pid" ;;
    esac
    finish
    [ "$status" = 0 ] && ok "$how: ends with status 0" || fail "$how: ends with status 0 (got $status)"
    local text; text=$(sqlite3 "$dir/kestuva.dat" "SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1")
    if [ "$how" = refused ]; then
      [ "$text" = başkası ] && ok "$how: the other program's text kept" || fail "$how: the other program's text kept (got: $text)"
      grep -q "Row cannot be located for updating" "$dir/stderr" && ok "$how: refusal on standard error" \
        || fail "$how: refusal on standard error ($(cat "$dir/stderr"))"
      grep -q "not stored: kronot .*: ACIKLAMA = .*uçtu" "$dir/stderr" && ok "$how: typed text on standard error" \
        || fail "$how: typed text on standard error ($(cat "$dir/stderr"))"
    else
      case $text in *uçtu*) ok "$how: typed text stored" ;; *) fail "$how: typed text stored (got: $text)" ;; esac
    fi
  done
}

# The desktop session's end, with a session manager: text typed, then the
# manager asks the program to save itself for a shutdown. "die": the program
# ends with status 0 and the text is in the file. "cancel": the shutdown is
# called off; the text was stored while saving, the program goes on, "Çıkış"
# ends it.
case_session_end() {
  march_in_place
  local how
  for how in die cancel; do
    local dir; dir=$(new_db)
    "$sessionend" "$how" 30 >"$dir/sm.addr" 2>"$dir/sm.err" &
    local sm=$!
    pids+=($sm)
    for _ in $(seq 50); do [ -s "$dir/sm.addr" ] && break; sleep 0.1; done
    session_manager=$(head -1 "$dir/sm.addr") start "$dir"
    local main; main=$(wait_window "Kestuva Tarihi") || { fail "session $how: main window appears"; finish; continue; }
    press "$main" Kronoloji
    local krono; krono=$(wait_window Kronoloji 5) || { fail "session $how: Kronoloji opens"; finish; continue; }
    click "$krono" 260 200
    xdotool type --window "$krono" --delay 20 "uçtu"
    sleep 0.3
    kill -USR1 "$sm"
    if [ "$how" = cancel ]; then
      sleep 1.5
      kill -0 "$app_pid" 2>/dev/null && ok "session cancel: the program goes on" || fail "session cancel: the program goes on"
      case $(sqlite3 "$dir/kestuva.dat" "SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1") in
        *uçtu*) ok "session cancel: typed text stored while saving" ;;
        *) fail "session cancel: typed text stored while saving" ;;
      esac
      key "$krono" alt+F4
      gone Kronoloji
      press "$main" Çıkış
    fi
    finish
    [ "$status" = 0 ] && ok "session $how: ends with status 0" || fail "session $how: ends with status 0 (got $status)"
    case $(sqlite3 "$dir/kestuva.dat" "SELECT ACIKLAMA FROM KRONOLOJI WHERE rowid = 1") in
      *uçtu*) ok "session $how: typed text stored" ;; *) fail "session $how: typed text stored" ;;
    esac
    local sm_status=0; wait "$sm" || sm_status=$?
    [ "$sm_status" = 0 ] && ok "session $how: the session manager saw it through" \
      || fail "session $how: the session manager saw it through (status $sm_status: $(cat "$dir/sm.err"))"
  done
}

case_main_window_and_buttons
case_endings
case_session_end
case_march_missing
case_database_missing
case_database_read_only
case_file_made_by_other_tools

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
