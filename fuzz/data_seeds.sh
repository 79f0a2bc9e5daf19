#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Writes the seed inputs of data_fuzzer into the folder $1: small content files
# made with the sqlite3 tool (taken by the target as they are) and a few
# descriptions of files for it to build (they start with the byte 0xB5; the
# layout is described at buildFile in data_fuzzer.cpp).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: data_seeds.sh FOLDER}
mkdir -p "$out"

# The content schema as data/contentschema.h declares it.
schema=$(sed -n 's/^ *"\(.*\)"[;]*$/\1/p' "$top/data/contentschema.h" | tr -d '\n')
rows="INSERT INTO PADISAH VALUES (1, 'Osman Gazi', 'Ertuğrul Gazi', 'Halime Hatun', '1258', '1326', '1299-1326', 'Beyliğin kurucusu.', x'424d');"
for t in DONEM:DONEM KRONOLOJI:KRONOLOJI ONEMLIOLAY:OLAY SAVASLAR:SAVAS ANTLASMA:ANLASMA KISILER:KISI DEVLET:DEVLET; do
  for name in Çaldıran Ankara Mohaç İstanbul; do
    rows+="INSERT INTO ${t%%:*} (${t##*:}, ACIKLAMA) VALUES ('$name', '$name hakkında.');"
  done
done

sqlite_seed() {   # name, SQL run before the schema, SQL run after it
  rm -f "$out/$1"
  sqlite3 "$out/$1" "$2 BEGIN; $schema $rows $3 COMMIT;" >/dev/null
}
sqlite_seed content.dat "" ""
sqlite_seed small-pages.dat "PRAGMA page_size=512;" ""
sqlite_seed utf16.dat "PRAGMA encoding='UTF-16be';" ""
sqlite_seed wal.dat "PRAGMA journal_mode=WAL;" ""
sqlite_seed long-value.dat "PRAGMA page_size=1024;" \
  "UPDATE DONEM SET ACIKLAMA = printf('%.70000c', 'x') WHERE DONEM = 'Ankara';"
sqlite_seed other-tables.dat "" "DROP TABLE KISILER; CREATE TABLE BASKA (A TEXT); CREATE VIEW KISILER AS SELECT * FROM DONEM;"

# Descriptions: bytes given in hex.
bytes() { printf "$(printf '\\x%s' "$@")"; }
# One table: present, upper-case names, plain table; every bound column
# present with a fitting type; no extra columns; then the row count and the
# copies byte (below c0: each row once; c0 + n: n + 2 times).
table() {   # fields rows [copies]
  bytes 01
  for ((i = 0; i < $1; i++)); do bytes 01 00; done
  bytes 00 "$(printf %02x "$2")" "${3:-00}"
}
{ # every table with three rows of words and numbers, UTF-8, 4 KiB pages
  bytes b5 00
  table 9 3
  for r in 1 2 3; do bytes 01 00 0$r 03 0$r 03 02 03 03 03 04 03 05 03 06 03 07 06 04 02 bb cc dd; done
  for t in 1 2 3 4 5 6 7; do
    table 2 3
    for r in 1 2 3; do bytes 03 0$r 03 0$((r + 3)); done
  done
} >"$out/built-words"
{ # DONEM only, UTF-16, values around the arena's first block and own-block sizes
  bytes b5 01 00
  table 2 4
  # text 64 KiB - 1 (size class 27: size index 0, offset -1, pattern "ab"),
  # then bytes 128 KiB + 1, in turn with words, then 514 bytes not UTF-8
  bytes dc 00 ff 01 61 62 03 01
  bytes 03 02 de 01 01 00 5a
  bytes dc 01 00 00 41 03 03
  bytes 03 04 c5 02 02 03 c3 28 ff fe
} >"$out/built-sizes"
{ # KISILER only: 40 rows of descriptions a little under 128 KiB, past the
  # arena's 4 MiB mark, WAL file with indexes
  bytes b5 84 00 00 00 00 00 00
  table 2 40
  for ((r = 0; r < 40; r++)); do bytes 03 "$(printf %02x $((r % 17)))" f4 01 "$(printf %02x $((r % 8)))" 00 61; done
  bytes 00
} >"$out/built-many"
{ # DONEM only: one row stored 65 times, a word and a text of 64 KiB + 1,
  # which takes the arena past 4 MiB into its large-page blocks
  bytes b5 00 00
  table 2 1 ff
  bytes 03 01 dc 00 01 00 61
} >"$out/built-pages"
