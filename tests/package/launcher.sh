#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# kestuva-start, the command the desktop entry runs: which content folder it
# makes, when it writes the demo database there, that it never touches an
# existing kestuva.dat, that the program then runs in that folder, and that a
# start that cannot go on says why, in a box on a desktop.
#   launcher.sh TEMPLATE DEMO_BUILDER MESSAGE_BOX
# The launcher is made from TEMPLATE with a stand-in for the program, which
# records the folder it runs in and ends with status 7.
set -u
here=$(cd "$(dirname "$0")" && pwd)
template=$(readlink -f "$1") demo=$(readlink -f "$2") box=$(readlink -f "$3")
work=$(mktemp -d)
chmod 0755 "$work"   # an ordinary user runs some of the cases
. "$here/../../tools/xserver.sh"
trap 'kill "${xserver_pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
passes=0 failures=0
ok()   { passes=$((passes + 1)); echo "ok: $1"; }
fail() { failures=$((failures + 1)); echo "FAIL: $1"; }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }

cat >"$work/program" <<'EOS'
#!/bin/sh
pwd >"$KESTUVA_TEST_LOG"
exit 7
EOS
cat >"$work/message" <<'EOS'
#!/bin/sh
printf '%s|' "$@" >"$KESTUVA_TEST_BOX"
EOS
cat >"$work/failing-demo" <<'EOS'
#!/bin/sh
echo "kestuva-demo: no space left" >&2
exit 1
EOS
chmod +x "$work/program" "$work/message" "$work/failing-demo"

# make_launcher NAME DEMO [BOX]: the launcher with the stand-in program, DEMO
# and BOX (by default a stand-in that records what the box would say).
make_launcher() {
  sed -e "s|^program=.*|program='$work/program'|" -e "s|^demo=.*|demo='$2'|" \
      -e "s|^message=.*|message='${3:-$work/message}'|" "$template" >"$work/$1"
  chmod +x "$work/$1"
}
make_launcher start "$demo"
make_launcher start-failing-demo "$work/failing-demo"
make_launcher start-box "$demo" "$box"

# run LAUNCHER VAR=VALUE...: runs it with only these variables (and the
# sanitizers' settings); sets status, ran (the folder the program ran in, empty
# when it was not started) and err (what the launcher wrote to stderr).
run() {
  local launcher=$work/$1; shift
  local keep=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && keep+=("$v=${!v}"); done
  rm -f "$work/log" "$work/box"
  (cd / && env -i PATH=/usr/bin:/bin KESTUVA_TEST_LOG="$work/log" KESTUVA_TEST_BOX="$work/box" \
     "${keep[@]}" "$@" "$launcher") >/dev/null 2>"$work/err"
  status=$?
  ran=$(cat "$work/log" 2>/dev/null)
  err=$(cat "$work/err")
  box=$(cat "$work/box" 2>/dev/null)
}
sultans() { sqlite3 "$1" "SELECT count(*) FROM PADISAH" 2>/dev/null || echo 0; }

# The first start: no content folder yet, XDG_DATA_HOME unset.
home=$work/home1
mkdir -p "$home"
run start HOME="$home"
folder=$home/.local/share/kestuva
check "first start makes $folder and starts the program there" '[ "$ran" = "$folder" ]'
check "first start writes the demo database" '[ "$(sultans "$folder/kestuva.dat")" -gt 30 ]'
check "the program's exit status is the launcher's" '[ "$status" = 7 ]'
check "first start is quiet" '[ -z "$err" ]'
check "the folder holds nothing else" '[ "$(ls -A "$folder")" = kestuva.dat ]'
before=$(sha256sum <"$folder/kestuva.dat")
touch -d '2001-01-01 00:00' "$folder/kestuva.dat"
run start HOME="$home"
check "second start keeps the database written by the first" \
  '[ "$before" = "$(sha256sum <"$folder/kestuva.dat")" ] && [ "$(stat -c %Y "$folder/kestuva.dat")" = "$(date -d "2001-01-01 00:00" +%s)" ]'

# Where the content folder is: XDG_DATA_HOME when it is an absolute path.
home=$work/home2
mkdir -p "$home"
while IFS='|' read -r what setting expected; do
  eval "expected=$expected setting=\"$setting\""
  run start HOME="$home" "$setting"
  check "$what: program runs in $expected" '[ "$ran" = "$expected" ] && [ -f "$expected/kestuva.dat" ]'
done <<'CASES'
absolute, missing parents and a space|XDG_DATA_HOME=$work/data/with space|"$work/data/with space/kestuva"
empty|XDG_DATA_HOME=|"$home/.local/share/kestuva"
relative|XDG_DATA_HOME=data|"$home/.local/share/kestuva"
CASES

# An existing kestuva.dat of any kind is left exactly as it is.
home=$work/home3
folder=$home/.local/share/kestuva
while IFS='|' read -r what make; do
  rm -rf "$home"; mkdir -p "$folder"
  (cd "$folder" && eval "$make")
  [ -L "$folder/kestuva.dat" ] || touch -h -d '2001-01-01 00:00' "$folder/kestuva.dat"
  state=$(cd "$folder" && ls -la --time-style=+%s kestuva.dat && { cat kestuva.dat 2>/dev/null | sha256sum; } && ls -A)
  run start HOME="$home"
  after=$(cd "$folder" && ls -la --time-style=+%s kestuva.dat && { cat kestuva.dat 2>/dev/null | sha256sum; } && ls -A)
  check "$what: kept as it was, program started" '[ "$state" = "$after" ] && [ "$ran" = "$folder" ] && [ -z "$err" ]'
done <<'CASES'
a file that is no database|printf 'not a database\n' >kestuva.dat
an empty file|: >kestuva.dat
a read-only file|printf 'x' >kestuva.dat && chmod 0444 kestuva.dat
a broken link|ln -s elsewhere/kestuva.dat kestuva.dat
a link to a file|printf 'y' >other.dat && ln -s other.dat kestuva.dat
CASES

# The demo database cannot be written: the program still starts, and its own
# boxes report the missing tables.
home=$work/home4
mkdir -p "$home"
run start-failing-demo HOME="$home"
check "demo not written: program still starts in the folder" '[ "$ran" = "$home/.local/share/kestuva" ] && [ "$status" = 7 ]'
check "demo not written: the launcher says so" 'grep -q "^kestuva-start: the demo content could not be written" <<<"$err"'

# Two first starts at the same moment: one writes the demo database, and
# neither says that it could not be written.
together=0
for i in $(seq 20); do
  home=$work/both$i
  mkdir -p "$home"
  pids=()
  for n in 1 2; do
    (cd / && env -i PATH=/usr/bin:/bin KESTUVA_TEST_LOG="$work/log$n" HOME="$home" "$work/start") \
      >/dev/null 2>"$work/err$n" &
    pids+=($!)
  done
  wait "${pids[@]}"
  [ "$(sultans "$home/.local/share/kestuva/kestuva.dat")" -gt 30 ] && [ ! -s "$work/err1" ] && [ ! -s "$work/err2" ] \
    && [ "$(cat "$work/log1")" = "$home/.local/share/kestuva" ] && [ "$(cat "$work/log2")" = "$(cat "$work/log1")" ] \
    || { cat "$work/err1" "$work/err2"; break; }
  together=$i
done
check "two first starts at once: both start, one database, nothing reported (20 times)" '[ "$together" = 20 ]'

# No usable content folder: nothing is started; the reason goes to standard
# error and, with a display, into the box (text and the system's own words).
: >"$work/a-file"
while IFS='|' read -r what settings message boxtext; do
  eval "run start $settings"
  check "$what: ends with status 1 before the program" '[ "$status" = 1 ] && [ -z "$ran" ] && grep -q "$message" <<<"$err"'
  check "$what: no box without a display" '[ -z "$box" ]'
  eval "run start DISPLAY=:99 $settings"
  check "$what: the box says why" '[ "$status" = 1 ] && [ -z "$ran" ] && grep -q "^Kestuva Tarihi başlatılamadı: $boxtext" <<<"$box"'
done <<'CASES'
folder under a file|HOME="$work/home5" XDG_DATA_HOME="$work/a-file"|cannot use the content folder|içerik klasörü .*/a-file/kestuva oluşturulamadı.*|mkdir: .*Not a directory|$
no HOME|XDG_DATA_HOME=|HOME is not set|ev klasörü (HOME) belirtilmemiş.*||$
CASES

# The real box, under a window manager, for a user whose home cannot be
# written: it is shown, the launcher waits for it, and ends with status 1
# once it is closed. (As root, run as nobody, for whom the folder is closed.)
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
home=$work/home6
mkdir -p "$home" && chmod 0555 "$home"
if ! command -v Xvfb >/dev/null || ! start_xserver 60; then
  echo "skip: the box on a desktop (no Xvfb)"
else
  shown=0
  for i in $(seq 10); do
    rm -f "$work/status"
    ("${as_user[@]}" env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$home" "$work/start-box" \
       >/dev/null 2>"$work/err"; echo $? >"$work/status") &
    launcher=$!
    id=$(wait_window "Kestuva Tarihi" 20) || break
    pid=$(pgrep -n -x kestuva-message)
    args=$(tr '\0' '|' <"/proc/$pid/cmdline" 2>/dev/null)
    [ -e "$work/status" ] && break   # the launcher must wait for the box
    xdotool windowactivate --sync "$id" key Return 2>/dev/null
    wait "$launcher"
    [ "$(cat "$work/status")" = 1 ] && grep -q "içerik klasörü $home/.local/share/kestuva oluşturulamadı" <<<"$args" \
      && grep -q "Permission denied" <<<"$args" || break
    shown=$i
  done
  check "unwritable home: a box captioned \"Kestuva Tarihi\" says why, closed with Enter (10 times)" '[ "$shown" = 10 ]'
  [ "$shown" = 10 ] || echo "  box arguments: $args; status: $(cat "$work/status" 2>/dev/null); $(cat "$work/err")"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
