#!/usr/bin/env bash
# kestuva-start, the command the desktop entry runs: which content folder it
# makes, when it writes the demo database there, that it never touches an
# existing kestuva.dat, and that the program then runs in that folder.
#   launcher.sh TEMPLATE DEMO_BUILDER
# The launcher is made from TEMPLATE with a stand-in for the program, which
# records the folder it runs in and ends with status 7.
set -u
template=$(readlink -f "$1") demo=$(readlink -f "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passes=0 failures=0
ok()   { passes=$((passes + 1)); echo "ok: $1"; }
fail() { failures=$((failures + 1)); echo "FAIL: $1"; }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }

cat >"$work/program" <<'EOS'
#!/bin/sh
pwd >"$KESTUVA_TEST_LOG"
exit 7
EOS
cat >"$work/failing-demo" <<'EOS'
#!/bin/sh
echo "kestuva-demo: no space left" >&2
exit 1
EOS
chmod +x "$work/program" "$work/failing-demo"

# make_launcher NAME DEMO: the launcher with the stand-in program and DEMO.
make_launcher() {
  sed -e "s|@KESTUVA_START_PROGRAM@|$work/program|" -e "s|@KESTUVA_START_DEMO@|$2|" "$template" >"$work/$1"
  chmod +x "$work/$1"
}
make_launcher start "$demo"
make_launcher start-failing-demo "$work/failing-demo"

# run LAUNCHER VAR=VALUE...: runs it with only these variables (and the
# sanitizers' settings); sets status, ran (the folder the program ran in, empty
# when it was not started) and err (what the launcher wrote to stderr).
run() {
  local launcher=$work/$1; shift
  local keep=()
  for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v:-}" ] && keep+=("$v=${!v}"); done
  rm -f "$work/log"
  (cd / && env -i PATH=/usr/bin:/bin KESTUVA_TEST_LOG="$work/log" "${keep[@]}" "$@" "$launcher") \
    >/dev/null 2>"$work/err"
  status=$?
  ran=$(cat "$work/log" 2>/dev/null)
  err=$(cat "$work/err")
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

# No usable content folder: nothing is started.
: >"$work/a-file"
while IFS='|' read -r what settings message; do
  eval "run start $settings"
  check "$what: ends with status 1 before the program" '[ "$status" = 1 ] && [ -z "$ran" ] && grep -q "$message" <<<"$err"'
done <<'CASES'
folder under a file|HOME="$work/home5" XDG_DATA_HOME="$work/a-file"|cannot use the content folder
no HOME|XDG_DATA_HOME=|HOME is not set
CASES

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
