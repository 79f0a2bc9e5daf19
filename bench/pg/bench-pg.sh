#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# bench/pg/bench-pg.sh [BUILD]   (BUILD: the build folder, "build" by default)
#
# On a throw-away cluster (tests/support/pgcluster.sh; the server keeps its
# durable commits: fsync on, as a real one), with 8 tables of ROWS rows
# (KESTUVA_PG_ROWS, 100,000 by default) over the Unix socket:
#   - psql copying the columns the program reads out of all eight tables
#     (\copy (SELECT ...) TO '/dev/null'), in one psql session: the baseline
#     for opening the content on a server;
#   - the data module opened on the server (all eight cursors), each run
#     right after a psql run, so that both meet the same machine;
#   - a bare libpq store of one row (UPDATE + COMMIT): the baseline for a store,
#     and a store through the data module's cursor of the same table;
#   - kestuva-pg load and dump of the same content;
#   - the search index built from the data module's cursors on the server,
#     beside the one built from the content file it was loaded from.
# Each time is the median of several runs. KESTUVA_BENCH_DIR keeps the
# generated content file for later runs. KESTUVA_BENCH_COMPARE=OTHER_BUILD
# opens the data module with that build's bench_pg as well, run for run
# beside this one (a change's before and after in one call).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
rows="${KESTUVA_PG_ROWS:-100000}"

if [ -z "${KESTUVA_PG_HOST:-}" ]; then
  export KESTUVA_PG_FSYNC="${KESTUVA_PG_FSYNC:-on}"
  exec "$here/../../tests/support/pgcluster.sh" "$0" "$build"
fi

folder="${KESTUVA_BENCH_DIR:-}"
cleanup=""
if [ -z "$folder" ]; then
  folder="$(mktemp -d)"
  cleanup="$folder"
fi
trap '[ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT
content="$folder/kestuva-pg-$rows.dat"
if [ ! -f "$content" ]; then
  "$build/bench/pg/bench_pg" make "$content.part" "$rows"
  mv "$content.part" "$content"
fi
pg="$build/tools/pg/kestuva-pg"
owner="$KESTUVA_PG_OWNER_CONNINFO"

now() { date +%s%N; }
# median of the arguments (milliseconds)
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

loads=()
for i in 1 2 3; do
  start=$(now)
  "$pg" load --replace --database "$owner" "$content" >/dev/null
  loads+=($(( ($(now) - start) / 1000000 )))
done
psql -X -q -d "$KESTUVA_PG_ADMIN_CONNINFO" -c 'VACUUM ANALYZE' -c 'CHECKPOINT'

copy_script="$folder/copy.psql"
cat >"$copy_script" <<'SQL'
\copy (SELECT kodu, adi, babasi, annesi, dogumu, olumu, saltanati, aciklama, foto FROM padisah) TO '/dev/null'
\copy (SELECT donem, aciklama FROM donem) TO '/dev/null'
\copy (SELECT kronoloji, aciklama FROM kronoloji) TO '/dev/null'
\copy (SELECT olay, aciklama FROM onemliolay) TO '/dev/null'
\copy (SELECT savas, aciklama FROM savaslar) TO '/dev/null'
\copy (SELECT anlasma, aciklama FROM antlasma) TO '/dev/null'
\copy (SELECT kisi, aciklama FROM kisiler) TO '/dev/null'
\copy (SELECT devlet, aciklama FROM devlet) TO '/dev/null'
SQL
compare="${KESTUVA_BENCH_COMPARE:+$(cd "$KESTUVA_BENCH_COMPARE" && pwd)/bench/pg/bench_pg}"
open_ms() { "$1" open "$KESTUVA_PG_READER_CONNINFO" 1 | sed -n 's/.*median \([0-9]*\) ms.*/\1/p'; }
copies=()
opens=()
others=()
for i in 1 2 3 4 5 6 7; do
  start=$(now)
  psql -X -q -d "$KESTUVA_PG_READER_CONNINFO" -f "$copy_script"
  copies+=($(( ($(now) - start) / 1000000 )))
  opens+=($(open_ms "$build/bench/pg/bench_pg"))
  [ -z "$compare" ] || others+=($(open_ms "$compare"))
done

dumps=()
for i in 1 2 3; do
  rm -f "$folder/dump.dat"
  start=$(now)
  "$pg" dump --database "$KESTUVA_PG_READER_CONNINFO" "$folder/dump.dat" >/dev/null
  dumps+=($(( ($(now) - start) / 1000000 )))
done
rm -f "$folder/dump.dat"

size=$(du -m "$content" | cut -f1)
echo "8 tables x $rows rows, content file $size MB, Unix socket, fsync=$(psql -X -A -t -d "$owner" -c 'show fsync')"
copy_ms=$(median "${copies[@]}")
open_ms=$(median "${opens[@]}")
echo "psql \\copy of the eight tables to /dev/null   median $copy_ms ms   (runs: ${copies[*]})"
echo "the data module opened on the server         median $open_ms ms   (runs: ${opens[*]})"
echo "open / psql copy: $(awk -v a="$open_ms" -v b="$copy_ms" 'BEGIN { printf "%.2f", a / b }') (goal: at most 1.5)"
if [ -n "$compare" ]; then
  other_ms=$(median "${others[@]}")
  echo "the same, with $KESTUVA_BENCH_COMPARE        median $other_ms ms   (runs: ${others[*]})"
  echo "its open / psql copy: $(awk -v a="$other_ms" -v b="$copy_ms" 'BEGIN { printf "%.2f", a / b }')"
fi
echo "kestuva-pg load (one transaction, COPY)       median $(median "${loads[@]}") ms   (runs: ${loads[*]})"
echo "kestuva-pg dump (into a new content file)     median $(median "${dumps[@]}") ms   (runs: ${dumps[*]})"
"$build/bench/pg/bench_pg" update "$KESTUVA_PG_EDITOR_CONNINFO" 2000 | tee "$folder/update.txt"
"$build/bench/pg/bench_pg" store "$KESTUVA_PG_EDITOR_CONNINFO" 2000 | tee "$folder/store.txt"
bare_us=$(sed -n '1s/.*median \([0-9]*\) us.*/\1/p' "$folder/update.txt")
store_us=$(sed -n 's/.*median \([0-9]*\) us.*/\1/p' "$folder/store.txt")
echo "store / bare UPDATE + COMMIT: $(awk -v a="$store_us" -v b="$bare_us" 'BEGIN { printf "%.2f", a / b }') (goal: at most 2)"
"$build/bench/pg/bench_pg" search "$KESTUVA_PG_READER_CONNINFO" "$content" 3
