#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The throw-away cluster (tests/support/pgcluster.sh): it starts, answers on
# its Unix socket only with the roles of tools/pg/roles.sql, and is stopped and
# gone afterwards however the command ends: success, failure, a signal to the
# harness, the harness killed outright. KESTUVA_PG_REPEAT (default 3) runs the
# start and stop that many times.
set -u

here="$(cd "$(dirname "$0")" && pwd)"
cluster="$here/../support/pgcluster.sh"
repeat="${KESTUVA_PG_REPEAT:-3}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Waits up to $2 tenths of a second for process $1 to be gone.
gone() {
  local n=0
  while kill -0 "$1" 2>/dev/null; do
    [ "$n" -ge "$2" ] && return 1
    sleep 0.1
    n=$((n + 1))
  done
  return 0
}

# The README gives the administrator the very statements the cluster is made with.
python3 - "$here/../../tools/pg/roles.sql" "$here/../../README.md" <<'PY' || fail "README.md does not hold tools/pg/roles.sql"
import sys
sql = "".join(l for l in open(sys.argv[1], encoding="utf-8") if not l.startswith("-- SPDX"))
sys.exit(0 if sql.strip() in open(sys.argv[2], encoding="utf-8").read() else 1)
PY

# Run inside the cluster: writes the socket folder and the server's process id
# to $1, checks the roles, then does what $2 says.
cat >"$scratch/inside.sh" <<'EOF'
#!/usr/bin/env bash
set -u
out=$1
printf '%s\n%s\n' "$KESTUVA_PG_HOST" "$(head -n 1 "$KESTUVA_PG_HOST/data/postmaster.pid" 2>/dev/null ||
  psql -XAtc 'select pg_postmaster_start_time()')" >"$out"
psql=(psql -X -q -A -t -v ON_ERROR_STOP=1)
problem() { echo "inside: $*" >&2; exit 9; }
[ "$("${psql[@]}" -c 'show listen_addresses')" = "" ] || problem "the server listens on TCP"
[ "$("${psql[@]}" -c "select count(*) from pg_stat_activity where client_addr is not null")" = 0 ] \
  || problem "a TCP client"
[ "$("${psql[@]}" -c 'show server_encoding')" = UTF8 ] || problem "the database is not UTF8"
for conninfo in "$KESTUVA_PG_OWNER_CONNINFO" "$KESTUVA_PG_EDITOR_CONNINFO" "$KESTUVA_PG_READER_CONNINFO"; do
  "${psql[@]}" -d "$conninfo" -c 'select 1' >/dev/null || problem "cannot connect with $conninfo"
done
# No password in the environment; the pgpass file holds them.
env | grep -q '^PGPASSWORD=' && problem "PGPASSWORD is set"
"${psql[@]}" -d "$KESTUVA_PG_READER_CONNINFO" -c 'create table t (a int)' 2>/dev/null \
  && problem "the reader made a table"
"${psql[@]}" -d "$KESTUVA_PG_OWNER_CONNINFO" -c 'create table t (a int); insert into t values (1)' \
  || problem "the owner cannot make a table"
[ "$("${psql[@]}" -d "$KESTUVA_PG_READER_CONNINFO" -c 'select a from t')" = 1 ] \
  || problem "the reader cannot read the owner's table"
"${psql[@]}" -d "$KESTUVA_PG_READER_CONNINFO" -c 'update t set a = 2' 2>/dev/null \
  && problem "the reader changed a row"
"${psql[@]}" -d "$KESTUVA_PG_EDITOR_CONNINFO" -c 'update t set a = 2' >/dev/null \
  || problem "the editor cannot change a row"
"${psql[@]}" -d "$KESTUVA_PG_EDITOR_CONNINFO" -c 'drop table t' 2>/dev/null \
  && problem "the editor dropped the table"
# The server can be stopped and started again by the tests.
"$KESTUVA_PG_CTL" stop -m fast || problem "pg_ctl stop"
"${psql[@]}" -c 'select 1' >/dev/null 2>&1 && problem "the server still answers"
"$KESTUVA_PG_CTL" start || problem "pg_ctl start"
printf '%s\n%s\n' "$KESTUVA_PG_HOST" "$(head -n 1 "$KESTUVA_PG_HOST/data/postmaster.pid" 2>/dev/null)" >"$out"
case "$2" in
  ok) exit 0 ;;
  fail) exit 3 ;;
  hang) echo $$ >"$out.ready"; exec sleep 600 ;;
esac
EOF
chmod +x "$scratch/inside.sh"

# The server of the run recorded in $1 is gone with its folder.
check_stopped() {
  local dir pid
  dir="$(sed -n 1p "$1")"
  pid="$(sed -n 2p "$1")"
  [ -n "$dir" ] && [ -n "$pid" ] || { fail "$2: the cluster did not come up"; return; }
  gone "$pid" 100 || fail "$2: the server ($pid) still runs"
  local n=0
  while [ -e "$dir" ] && [ "$n" -lt 50 ]; do
    sleep 0.1
    n=$((n + 1))
  done
  [ -e "$dir" ] && fail "$2: $dir is left behind"
}

# Start, use and stop, many times; a command's status is passed on.
for ((i = 1; i <= repeat; i++)); do
  "$cluster" "$scratch/inside.sh" "$scratch/run" ok
  status=$?
  [ "$status" -eq 77 ] && exit 77
  [ "$status" -eq 0 ] || fail "run $i ended with $status"
  check_stopped "$scratch/run" "run $i"
done

"$cluster" "$scratch/inside.sh" "$scratch/run" fail
status=$?
[ "$status" -eq 3 ] || fail "a failing command: status $status, not 3"
check_stopped "$scratch/run" "a failing command"

# Waits for the command run by the harness to be ready (its checks done).
wait_ready() {
  local n=0
  until [ -s "$scratch/run.ready" ]; do
    sleep 0.1
    n=$((n + 1))
    [ "$n" -gt 600 ] && return 1
  done
  return 0
}

# A signal to the harness midway (a test runner giving up). With job control,
# so that the harness run in the background does not ignore SIGINT.
set -m
for signal in TERM INT HUP; do
  rm -f "$scratch/run" "$scratch/run.ready"
  "$cluster" "$scratch/inside.sh" "$scratch/run" hang &
  harness=$!
  wait_ready || fail "SIG$signal: the command did not start"
  kill -"$signal" "$harness"
  wait "$harness"
  status=$?
  [ "$status" -ne 0 ] || fail "SIG$signal: status 0"
  check_stopped "$scratch/run" "SIG$signal"
  gone "$(cat "$scratch/run.ready")" 50 || fail "SIG$signal: the command still runs"
done

# The harness killed outright: its watcher stops the server.
rm -f "$scratch/run" "$scratch/run.ready"
"$cluster" "$scratch/inside.sh" "$scratch/run" hang &
harness=$!
wait_ready || fail "SIGKILL: the command did not start"
kill -KILL "$harness"
wait "$harness" 2>/dev/null
kill "$(cat "$scratch/run.ready")" 2>/dev/null
check_stopped "$scratch/run" "SIGKILL"

set +m

# Without the server's programs the harness skips.
KESTUVA_PG_BINDIR=/nonexistent "$cluster" true 2>/dev/null
status=$?
[ "$status" -eq 77 ] || fail "without PostgreSQL: status $status, not 77 (skipped)"

[ "$failures" -eq 0 ] && echo "pgcluster: all passed ($repeat runs)"
[ "$failures" -eq 0 ]
