#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian packages (source and binary) twice with scripts/package,
# in two folders of different names and depths, the second time also with
# another time zone, locale and umask, and compares them: every package must
# be the same bit for bit. Where one differs, diffoscope (Debian's
# diffoscope-minimal) says where, in WORK/diffoscope.txt.
#   reproducible.sh [WORK]    (WORK: build-repro/ in the tree by default)
# Takes two package builds' time (a few minutes with the compiler cache).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "${1:-$top/build-repro}" && cd "${1:-$top/build-repro}" && pwd)
first=$work/first
second=$work/second/built/elsewhere
rm -rf "$first" "$work/second" "$work/diffoscope.txt"

"$top/scripts/package" "$first" >"$work/first.log" 2>&1 ||
  { tail -n 20 "$work/first.log"; echo "reproducible: the first build failed ($work/first.log)"; exit 1; }
(umask 0002; TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANGUAGE=tr "$top/scripts/package" "$second") >"$work/second.log" 2>&1 ||
  { tail -n 20 "$work/second.log"; echo "reproducible: the second build failed ($work/second.log)"; exit 1; }

failures=0
for a in "$first"/kestuva*.deb "$first"/kestuva*.dsc "$first"/kestuva*.tar.*; do
  name=$(basename "$a")
  b=$second/$name
  if [ ! -f "$b" ]; then
    echo "FAIL: $name: built only the first time"; failures=$((failures + 1))
  elif cmp -s "$a" "$b"; then
    echo "ok: $name: the same bit for bit ($(sha256sum <"$a" | cut -c1-16))"
  else
    echo "FAIL: $name differs"; failures=$((failures + 1))
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$a" "$b" >>"$work/diffoscope.txt" 2>&1
      echo "  diffoscope's account: $work/diffoscope.txt"
    fi
  fi
done
[ "$failures" -eq 0 ]
