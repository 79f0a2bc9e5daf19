#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# pgcluster.sh [--tls CERT KEY] COMMAND [ARG...]
#
# Runs COMMAND against a throw-away PostgreSQL cluster: initdb into a new
# temporary folder, the server started with pg_ctl, listening on a Unix socket
# in that folder only (no TCP), the content database and its roles made by
# tools/pg/roles.sql, then COMMAND, then the server stopped and the folder
# removed, whatever way COMMAND ends (a failure, a signal to this script; a
# watcher stops the server even when this script is killed with SIGKILL).
# Exits with COMMAND's status, or 77 (skipped) when the PostgreSQL server
# programs are not installed.
#
# PostgreSQL refuses to run as root: run as root, the server runs as the
# system user "postgres" when there is one, else as "nobody" (KESTUVA_PG_USER
# chooses another). COMMAND itself runs as the caller.
#
# COMMAND finds in its environment:
#   KESTUVA_PG_HOST      the socket folder (a libpq "host")
#   KESTUVA_PG_PORT      the port that names the socket
#   KESTUVA_PG_DATABASE  the content database ("kestuva", empty)
#   KESTUVA_PG_ADMIN     the cluster's superuser
#   KESTUVA_PG_OWNER     kestuva_owner, who loads the content
#   KESTUVA_PG_EDITOR    a login role in kestuva_editor
#   KESTUVA_PG_READER    a login role in kestuva_reader only
#   KESTUVA_PG_<ROLE>_CONNINFO  a connection string for each of the four
#   KESTUVA_PG_CTL       runs pg_ctl on the cluster as the server's user
#                        ("$KESTUVA_PG_CTL stop -m fast", "... start")
#   KESTUVA_PG_BINDIR    the folder of psql, pg_ctl and the server
#   PGHOST PGPORT PGDATABASE(=kestuva) PGUSER(=the superuser) for psql and libpq, and
#   PGPASSFILE, which holds the four passwords (no password is ever put in the
#   environment itself).
#
# With --tls the server also listens on TCP on the loopback interface
# ("localhost", a free port found at start), with ssl = on and CERT and KEY
# (PEM files) as its certificate and key, and takes TCP connections over TLS
# only (hostssl). COMMAND then finds the host name in KESTUVA_PG_TCP_HOST and
# the port in KESTUVA_PG_TCP_PORT (the Unix socket stays as without --tls).
#
# Settings: KESTUVA_PG_BINDIR (where initdb is), KESTUVA_PG_FSYNC=on to keep
# the server's durable commits (off by default: the cluster is thrown away).

set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
roles_sql="$here/../../tools/pg/roles.sql"

tls_cert=""
tls_key=""
if [ "${1:-}" = --tls ]; then
  if [ $# -lt 3 ] || [ ! -r "$2" ] || [ ! -r "$3" ]; then
    echo "pgcluster.sh: --tls needs a readable certificate and key" >&2
    exit 2
  fi
  tls_cert=$2
  tls_key=$3
  shift 3
fi
if [ $# -eq 0 ]; then
  echo "usage: pgcluster.sh [--tls CERT KEY] COMMAND [ARG...]" >&2
  exit 2
fi

skip() {
  echo "pgcluster: skipped: $*" >&2
  exit 77
}

find_bindir() {
  if [ -n "${KESTUVA_PG_BINDIR:-}" ]; then
    echo "$KESTUVA_PG_BINDIR"
    return
  fi
  local dir
  if command -v pg_config >/dev/null 2>&1; then
    dir="$(pg_config --bindir 2>/dev/null)"
    if [ -x "$dir/initdb" ]; then
      echo "$dir"
      return
    fi
  fi
  for dir in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$dir/initdb" ]; then
      echo "$dir"
      return
    fi
  done
  dir="$(dirname "$(command -v initdb 2>/dev/null || echo /nonexistent/initdb)")"
  echo "$dir"
}

bindir="$(find_bindir)"
for program in initdb pg_ctl postgres psql; do
  [ -x "$bindir/$program" ] || skip "the PostgreSQL program $program was not found (install postgresql)"
done

# The user the server runs as, and how to run a command as that user.
as_server=()
server_user="$(id -un)"
if [ "$(id -u)" -eq 0 ]; then
  server_user="${KESTUVA_PG_USER:-}"
  if [ -z "$server_user" ]; then
    if id postgres >/dev/null 2>&1; then server_user=postgres; else server_user=nobody; fi
  fi
  id "$server_user" >/dev/null 2>&1 || skip "no user $server_user to run the server as"
  as_server=(setpriv --reuid="$(id -u "$server_user")" --regid="$(id -g "$server_user")" --clear-groups --)
fi

dir="$(mktemp -d "${TMPDIR:-/tmp}/kestuva-pg.XXXXXX")" || exit 1
data="$dir/data"
log="$dir/server.log"
port=5432
stopped=0

stop_cluster() {
  [ "$stopped" -eq 1 ] && return
  stopped=1
  if [ -f "$data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -s -m fast -t 30 stop >/dev/null 2>&1 \
      || "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -s -m immediate -t 30 stop >/dev/null 2>&1
  fi
  rm -rf "$dir"
}

on_signal() {
  local status=$1
  trap - EXIT INT TERM HUP
  stop_cluster
  exit "$status"
}
trap 'stop_cluster' EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

fail() {
  echo "pgcluster: $*" >&2
  if [ -f "$log" ]; then
    echo "pgcluster: the server's log:" >&2
    tail -n 30 "$log" >&2
  fi
  exit 1
}

# Passwords for the four roles, random for each cluster; the server user
# reads the superuser's from a file made before initdb and gone with the folder.
password() { od -An -N16 -tx1 /dev/urandom | tr -d ' \n'; }
admin=kestuva_admin
editor=kestuva_editor_1
reader=kestuva_reader_1
admin_pw="$(password)"
owner_pw="$(password)"
editor_pw="$(password)"
reader_pw="$(password)"

umask 077
printf '%s\n' "$admin_pw" >"$dir/admin.pw"
{
  printf '*:*:*:%s:%s\n' "$admin" "$admin_pw"
  printf '*:*:*:%s:%s\n' kestuva_owner "$owner_pw"
  printf '*:*:*:%s:%s\n' "$editor" "$editor_pw"
  printf '*:*:*:%s:%s\n' "$reader" "$reader_pw"
} >"$dir/pgpass"
mkdir "$data"
if [ ${#as_server[@]} -gt 0 ]; then
  chown "$server_user:" "$dir" "$data" "$dir/admin.pw"
  # The caller keeps reading the pgpass file and the log; the server user
  # needs to enter the folder.
  chmod 711 "$dir"
fi

"${as_server[@]}" "$bindir/initdb" -D "$data" -U "$admin" --pwfile="$dir/admin.pw" \
  --auth=scram-sha-256 -E UTF8 --no-locale --no-sync >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; fail "initdb failed"; }
rm -f "$dir/admin.pw"

fsync=off
[ "${KESTUVA_PG_FSYNC:-off}" = on ] && fsync=on
cat >>"$data/postgresql.conf" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = $port
max_connections = 120
fsync = $fsync
synchronous_commit = $fsync
full_page_writes = $fsync
EOF
printf 'local all all scram-sha-256\n' >"$data/pg_hba.conf"
if [ -n "$tls_cert" ]; then
  # The server's own copies: its key readable by it alone, as it requires.
  cp "$tls_cert" "$data/tls.crt" && cp "$tls_key" "$data/tls.key" || fail "cannot copy the certificate"
  chmod 600 "$data/tls.key"
  [ ${#as_server[@]} -gt 0 ] && chown "$server_user:" "$data/tls.crt" "$data/tls.key"
  cat >>"$data/postgresql.conf" <<EOF
listen_addresses = 'localhost'
ssl = on
ssl_cert_file = 'tls.crt'
ssl_key_file = 'tls.key'
EOF
  # TCP over TLS only, from the loopback interface only.
  printf 'hostssl all all 127.0.0.1/32 scram-sha-256\nhostssl all all ::1/128 scram-sha-256\n' >>"$data/pg_hba.conf"
fi

# A TCP port nothing listens on now (the start is tried again on another
# should it be taken meanwhile).
free_port() {
  local p
  while :; do
    p=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
}

# A watcher, outside this script's process tree, stops the server if this
# script dies without its traps (SIGKILL, a test runner's timeout).
setsid -f sh -c '
  while kill -0 "$1" 2>/dev/null; do sleep 0.5; done
  if [ -f "$2/postmaster.pid" ]; then
    pid=$(head -n 1 "$2/postmaster.pid")
    kill -QUIT "$pid" 2>/dev/null
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  fi
  rm -rf "$3"
' pgcluster-watch "$$" "$data" "$dir" </dev/null >/dev/null 2>&1 &

touch "$log"
[ ${#as_server[@]} -gt 0 ] && chown "$server_user:" "$log"
start_server() {
  "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -s -w -t 60 start >/dev/null 2>&1
}
if [ -z "$tls_cert" ]; then
  start_server || fail "the server did not start"
else
  tries=0
  until port="$(free_port)" && printf 'port = %s\n' "$port" >>"$data/postgresql.conf" && start_server; do
    tries=$((tries + 1))
    [ "$tries" -ge 5 ] && fail "the server did not start"
  done
fi
# Only the caller reads the log from here on.
umask 022

export PGHOST="$dir" PGPORT="$port" PGUSER="$admin" PGDATABASE=kestuva PGPASSFILE="$dir/pgpass"
unset PGPASSWORD PGSERVICE PGSERVICEFILE PGSSLMODE PGOPTIONS
psql=("$bindir/psql" -X -q -v ON_ERROR_STOP=1)

"${psql[@]}" -d postgres -f "$roles_sql" >"$dir/roles.log" 2>&1 \
  || { cat "$dir/roles.log" >&2; fail "the roles could not be made"; }
"${psql[@]}" -d kestuva >"$dir/roles.log" 2>&1 <<EOF || { cat "$dir/roles.log" >&2; fail "the login roles could not be made"; }
ALTER ROLE kestuva_owner PASSWORD '$owner_pw';
CREATE ROLE $editor LOGIN PASSWORD '$editor_pw' IN ROLE kestuva_editor;
CREATE ROLE $reader LOGIN PASSWORD '$reader_pw' IN ROLE kestuva_reader;
EOF

# pg_ctl for the tests, run as the server's user.
{
  printf '#!/bin/sh\n'
  printf 'exec'
  printf ' %q' "${as_server[@]}" "$bindir/pg_ctl" -D "$data" -l "$log" -s -w -t 60
  printf ' "$@"\n'
} >"$dir/pg_ctl"
chmod 755 "$dir/pg_ctl"

conninfo() { printf 'host=%s port=%s dbname=kestuva user=%s' "$dir" "$port" "$1"; }
export KESTUVA_PG_HOST="$dir" KESTUVA_PG_PORT="$port" KESTUVA_PG_DATABASE=kestuva
export KESTUVA_PG_ADMIN="$admin" KESTUVA_PG_OWNER=kestuva_owner
export KESTUVA_PG_EDITOR="$editor" KESTUVA_PG_READER="$reader"
KESTUVA_PG_ADMIN_CONNINFO="$(conninfo "$admin")"
KESTUVA_PG_OWNER_CONNINFO="$(conninfo kestuva_owner)"
KESTUVA_PG_EDITOR_CONNINFO="$(conninfo "$editor")"
KESTUVA_PG_READER_CONNINFO="$(conninfo "$reader")"
export KESTUVA_PG_ADMIN_CONNINFO KESTUVA_PG_OWNER_CONNINFO KESTUVA_PG_EDITOR_CONNINFO KESTUVA_PG_READER_CONNINFO
export KESTUVA_PG_CTL="$dir/pg_ctl" KESTUVA_PG_BINDIR="$bindir"
unset KESTUVA_PG_TCP_HOST KESTUVA_PG_TCP_PORT
[ -n "$tls_cert" ] && export KESTUVA_PG_TCP_HOST=localhost KESTUVA_PG_TCP_PORT="$port"

# Not exec: the traps stop the server afterwards. In the background and
# waited for, so that a signal to this script is acted on at once.
"$@" <&0 &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; on_signal 130' INT
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; on_signal 143' TERM
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"; on_signal 129' HUP
wait "$child"
status=$?
stop_cluster
exit "$status"
