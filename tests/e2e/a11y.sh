#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# What a screen reader gets from the program: the real binary in a real X
# server (Xvfb with openbox, as e2e.sh), on a session bus of its own with the
# accessibility bus, walked over AT-SPI by a11y_walk.py.
#   a11y.sh PROGRAM DRIVE_ROOT MARCH_MP3 CONTENT_SQL
set -u
program=$(readlink -f "$1") drive_root=$2 march_src=$(readlink -f "$3") content_sql=$(readlink -f "$4")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "${xserver_pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$drive_root/c/KESTUVA"
cp "$march_src" "$drive_root/c/KESTUVA/kestuva.mp3"

# Content the program has never seen: the fixture with a new token in every
# name and description.
token=$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
sqlite3 "$work/kestuva.dat" < "$content_sql"
for pair in PADISAH:ADI DONEM:DONEM KRONOLOJI:KRONOLOJI ONEMLIOLAY:OLAY SAVASLAR:SAVAS ANTLASMA:ANLASMA \
            KISILER:KISI DEVLET:DEVLET; do
  sqlite3 "$work/kestuva.dat" \
    "UPDATE ${pair%%:*} SET ${pair#*:} = ${pair#*:} || ' $token', ACIKLAMA = ACIKLAMA || ' ($token)'"
done

. "$here/../../tools/xserver.sh"
start_xserver 61
# Qt exposes its accessible tree when the session's accessibility bus is on.
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
dbus-run-session -- /usr/bin/python3 "$here/a11y_walk.py" "$program" "$work" 2> >(grep -v -e "fd limit" -e "Activating service" -e "Successfully activated" >&2)
