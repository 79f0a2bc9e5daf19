#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# bench/pg/bench-pg-load.sh [BUILD] [SECONDS]
#   (BUILD: the build folder, "build" by default; SECONDS: how long the
#   clients run, 20 by default, 120 in the documented run)
#
# Many clients on one server: on a throw-away cluster (tests/support/
# pgcluster.sh, durable commits as a real server), over its Unix socket,
# KESTUVA_PG_CLIENTS (50) processes each open the data module without
# windows, store 1 to 4 descriptions of the DONEM rows at random (a content of
# KESTUVA_PG_LOAD_ROWS rows in each table, 20 by default: stores meet), close
# it, and again, until SECONDS are over. Then it checks that
#   - every store either landed or was refused, and the stores that landed
#     make, for every row, one chain from the loaded value to the value the
#     server holds (no store written over another unseen: no lost update);
#   - the server counted no deadlock;
#   - no connection of the clients is left (pg_stat_activity);
# and prints the opens and stores with their times. Exits non-zero when a
# check fails.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
seconds="${2:-20}"
clients="${KESTUVA_PG_CLIENTS:-50}"
rows="${KESTUVA_PG_LOAD_ROWS:-20}"

if [ -z "${KESTUVA_PG_HOST:-}" ]; then
  export KESTUVA_PG_FSYNC="${KESTUVA_PG_FSYNC:-on}"
  exec "$here/../../tests/support/pgcluster.sh" "$0" "$build" "$seconds"
fi

folder="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT

bench="$build/bench/pg/bench_pg"
"$bench" make "$folder/content.dat" "$rows"
"$build/tools/pg/kestuva-pg" load --database "$KESTUVA_PG_OWNER_CONNINFO" "$folder/content.dat" >/dev/null
psql=(psql -X -q -A -t -d "$KESTUVA_PG_ADMIN_CONNINFO")
deadlocks_before=$("${psql[@]}" -c "SELECT deadlocks FROM pg_stat_database WHERE datname = 'kestuva'")

export QT_QPA_PLATFORM=offscreen
for i in $(seq 1 "$clients"); do
  "$bench" client "$KESTUVA_PG_EDITOR_CONNINFO" "$seconds" "$i" >"$folder/client-$i.log" 2>"$folder/client-$i.err" &
  pids+=($!)
done
most=0
sample() {
  local n
  n=$("${psql[@]}" -c "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kestuva'")
  [ "$n" -gt "$most" ] && most=$n
  return 0
}
# The clients' connections at the server, looked at while they run.
while kill -0 "${pids[0]}" 2>/dev/null; do
  sample
  sleep 1
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=$((failed + 1))
done
pids=()

left=1
for _ in $(seq 1 50); do
  left=$("${psql[@]}" -c "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'kestuva'")
  [ "$left" -eq 0 ] && break
  sleep 0.1
done
deadlocks=$(( $("${psql[@]}" -c "SELECT deadlocks FROM pg_stat_database WHERE datname = 'kestuva'") - deadlocks_before ))

echo "$clients clients for $seconds s, DONEM of $rows rows, Unix socket, fsync=$("${psql[@]}" -c 'show fsync'), $(nproc) processors"
status=0
"$bench" check "$KESTUVA_PG_READER_CONNINFO" "$folder/content.dat" "$folder"/client-*.log || status=1
for i in $(seq 1 "$clients"); do
  if [ -s "$folder/client-$i.err" ]; then
    echo "client $i said:"; head -n 5 "$folder/client-$i.err"
  fi
done
echo "clients that ended in failure: $failed"
echo "deadlocks the server counted: $deadlocks"
echo "the clients' connections: at most $most at once while they ran, $left left after"
[ "$failed" -eq 0 ] && [ "$deadlocks" -eq 0 ] && [ "$left" -eq 0 ] || status=1
exit "$status"
