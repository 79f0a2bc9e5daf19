#!/usr/bin/env bash
# The installed files that the desktop, the software centres and man read:
# the install tree of this build, with its desktop entry, icons and AppStream
# metainfo checked together, and every manual page read the way man shows it.
#   files.sh BUILD_DIR
set -u
build=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passes=0 failures=0
ok()   { passes=$((passes + 1)); echo "ok: $1"; }
fail() { failures=$((failures + 1)); echo "FAIL: $1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/  /'; }

DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
usr=$work/root/usr

out=$(desktop-file-validate "$usr/share/applications/kestuva.desktop" 2>&1)
if [ -z "$out" ]; then ok "desktop entry valid"; else fail "desktop entry valid" "$out"; fi

# The tree's check also finds the desktop entry and the icon the metainfo names.
out=$(appstreamcli validate-tree --no-net "$work/root" 2>&1)
if [ $? -eq 0 ]; then ok "AppStream metainfo valid with its desktop entry and icon"; else fail "AppStream metainfo valid" "$out"; fi

exec_line=$(sed -n 's/^Exec=//p' "$usr/share/applications/kestuva.desktop")
if [ -x "$usr/bin/$exec_line" ]; then ok "desktop entry runs an installed command ($exec_line)"; else fail "desktop entry runs an installed command ($exec_line)"; fi

# Every installed command has its manual page.
commands=$(cd "$usr/bin" && ls)
if [ "$(echo $commands)" = "kestuva kestuva-demo kestuva-import kestuva-start" ]; then
  ok "the installed commands"
else
  fail "the installed commands (got: $(echo $commands))"
fi
for page in $commands; do
  file=$usr/share/man/man1/$page.1
  [ -f "$file" ] || { fail "manual page of $page"; continue; }
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  if [ -z "$out" ] && lexgrog "$file" >/dev/null 2>&1 && ! grep -q '@[A-Z_]*@' "$file"; then
    ok "manual page of $page"
  else
    fail "manual page of $page" "$out"
  fi
done

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
