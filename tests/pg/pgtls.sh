#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# pgtls.sh COMMAND [ARG...]
#
# Runs COMMAND against a throw-away cluster that also takes TLS connections on
# the loopback interface (tests/support/pgcluster.sh --tls), its certificate
# made here for "localhost" by a certificate authority of its own. COMMAND
# finds, besides what pgcluster.sh gives it:
#   KESTUVA_PG_TLS_CA        that authority's certificate (for sslrootcert=)
#   KESTUVA_PG_TLS_OTHER_CA  another authority's, which did not sign the server's
# Exits with 77 (skipped) without openssl or the PostgreSQL server.
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v openssl >/dev/null 2>&1 || { echo "pgtls: skipped: openssl is not installed" >&2; exit 77; }
[ $# -gt 0 ] || { echo "usage: pgtls.sh COMMAND [ARG...]" >&2; exit 2; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/kestuva-tls.XXXXXX")" || exit 1
trap 'rm -rf "$dir"' EXIT

made() {
  # A key on the P-256 curve (quick to make), in PEM.
  key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }
  key "$dir/ca.key" && key "$dir/other-ca.key" && key "$dir/server.key" || return 1
  for ca in ca other-ca; do
    openssl req -x509 -new -key "$dir/$ca.key" -sha256 -days 2 -subj "/CN=Kestuva test $ca" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -out "$dir/$ca.crt" 2>/dev/null || return 1
  done
  openssl req -new -key "$dir/server.key" -subj "/CN=localhost" -out "$dir/server.csr" 2>/dev/null || return 1
  printf 'subjectAltName = DNS:localhost\nbasicConstraints = critical, CA:FALSE\nkeyUsage = critical, digitalSignature\nextendedKeyUsage = serverAuth\n' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial -sha256 \
    -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null || return 1
  # The caller (and the server, when run as root) reads them.
  chmod 755 "$dir"
  chmod 644 "$dir"/*.crt
  openssl verify -CAfile "$dir/ca.crt" "$dir/server.crt" >/dev/null
}
made || { echo "pgtls: the certificates could not be made" >&2; exit 1; }

export KESTUVA_PG_TLS_CA="$dir/ca.crt" KESTUVA_PG_TLS_OTHER_CA="$dir/other-ca.crt"
"$here/../support/pgcluster.sh" --tls "$dir/server.crt" "$dir/server.key" "$@"
