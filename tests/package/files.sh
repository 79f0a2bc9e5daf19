#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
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
if [ "$(echo $commands)" = "kestuva kestuva-demo kestuva-import kestuva-pg kestuva-start" ]; then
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

# The icon at every usual size, each the size its folder says, and scalable.
sizes_ok=1
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x$size/apps/kestuva.png
  [ "$(identify -format '%w %h' "$png" 2>/dev/null)" = "$size $size" ] || { sizes_ok=0; echo "  $png"; }
done
svg=$usr/share/icons/hicolor/scalable/apps/kestuva.svg
if [ "$sizes_ok" = 1 ] && xmllint --noout "$svg" 2>/dev/null && grep -q 'viewBox="0 0 32 32"' "$svg"; then
  ok "icons at 16 to 256 pixels and scalable"
else
  fail "icons at 16 to 256 pixels and scalable"
fi

# No installed program carries a library search path of its own.
out=$(for f in "$usr"/bin/* "$usr"/libexec/kestuva/*; do
        readelf -d "$f" 2>/dev/null | grep -E '\((RUNPATH|RPATH)\)' | sed "s|^|${f#"$usr"/}: |"
      done)
if [ -z "$out" ]; then ok "no RUNPATH or RPATH"; else fail "no RUNPATH or RPATH" "$out"; fi

# No path of the machine it was built on (source or build folder) in any
# installed file, as UTF-8 or as UTF-16; debugging data aside (stripped, as
# a package's programs are).
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
DESTDIR=$work/stripped cmake --install "$build" --prefix /usr --strip >/dev/null
out=
for dir in "$source" "$build"; do
  for encoding in UTF-8 UTF-16LE; do
    needle=$(printf '%s' "$dir" | iconv -t "$encoding" | od -An -tx1 | tr -d ' \n')
    for f in $(find "$work/stripped" -type f); do
      od -An -tx1 -v "$f" | tr -d ' \n' | grep -q "$needle" && out+="${f#"$work/stripped"/} holds $dir ($encoding)"$'\n'
    done
  done
done
if [ -z "$out" ]; then ok "no source or build path in the installed files"; else fail "no source or build path in the installed files" "$out"; fi

# Installed elsewhere than configured: the launcher and the manual pages name
# the folders of that installation.
other=$work/other/place
cmake --install "$build" --prefix "$other" >/dev/null || fail "cmake --install --prefix $other"
out=$(grep -n -e "^program=" -e "^demo=" -e "^message=" "$other/bin/kestuva-start")
if [ "$(grep -c "='$other/" <<<"$out")" = 3 ] && [ -x "$other/libexec/kestuva/kestuva-message" ]; then
  ok "the launcher runs the programs of a --prefix installation"
else
  fail "the launcher runs the programs of a --prefix installation" "$out"
fi
if grep -q "$other/share/kestuva/demo" "$other/share/man/man1/kestuva-demo.1" &&
   ! grep -rq -e /usr/local -e "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/" "$other/share/man" "$other/bin/kestuva-start"; then
  ok "the manual pages name the places of a --prefix installation"
else
  fail "the manual pages name the places of a --prefix installation"
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
