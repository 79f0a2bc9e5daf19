#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package as the users of a machine meet it: installed with dpkg
# into a throw-away copy of this system (a private mount namespace in which
# /usr, /etc, /var and /home are overlays that vanish with it), then started
# from its desktop entry, in a virtual X server, by an ordinary user made there
# for the purpose: the launcher writes the demo content into that user's
# folder, the main window shows it, and "Çıkış" ends the program with status 0.
#   installed.sh PACKAGE.deb [SCREENSHOT.png]
# Needs root (or sudo without a password) and mount namespaces; without them
# it says why and skips.
set -u
deb=$(readlink -f "$1") shot=${2:+$(readlink -f "$2")}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KESTUVA_THROWAWAY_ROOT:-}" ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then as_root=(sudo -n); else
      echo "installed.sh: skipped: installing the package needs root or sudo without a password"
      exit 0
    fi
  fi
  if ! "${as_root[@]}" unshare --mount true 2>/dev/null; then
    echo "installed.sh: skipped: no mount namespace can be made here"
    exit 0
  fi
  exec "${as_root[@]}" unshare --mount --propagation private \
    env KESTUVA_THROWAWAY_ROOT=1 bash "$0" "$deb" ${shot:+"$shot"}
fi

passes=0 failures=0
ok()   { passes=$((passes + 1)); echo "ok: $1"; }
fail() { failures=$((failures + 1)); echo "FAIL: $1"; }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for d in home var etc usr; do mountpoint -q "/$d" && umount -l "/$d"; done
  umount -l "$scratch" 2>/dev/null
  rmdir "$scratch"
}
trap cleanup EXIT

mount -t tmpfs tmpfs "$scratch" || { echo "installed.sh: skipped: no file system can be mounted here"; exit 0; }
for d in usr etc var home; do
  mkdir -p "$scratch/$d.upper" "$scratch/$d.work"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$scratch/$d.upper,workdir=$scratch/$d.work" "/$d" ||
    { echo "installed.sh: skipped: no overlay can be laid on /$d here"; exit 0; }
done

# Installed as any package is, for the whole machine.
if DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1; then
  ok "dpkg installs the package"
else
  fail "dpkg installs the package"; cat "$scratch/dpkg.log"
  echo "$passes passed, $failures failed"; exit 1
fi
march=/usr/share/kestuva/drives/c/KESTUVA/kestuva.mp3
check "the march is in the system drive folder, readable by all" '[ "$(stat -c %A "$march" 2>/dev/null)" = -rw-r--r-- ]'
check "kestuva-demo --march-path names it" '[ "$(kestuva-demo --march-path 2>/dev/null)" = "$march" ]'

# A user who did not build or install it.
user=kestuva-reader
useradd --create-home --user-group --shell /bin/sh "$user" || { fail "useradd $user"; exit 1; }
home=$(getent passwd "$user" | cut -d: -f6)
folder=$home/.local/share/kestuva

. "$here/../../tools/xserver.sh"
start_xserver 95
pids+=("${xserver_pids[@]}")

exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/kestuva.desktop)

# start: runs the desktop entry's command as the user, in a fresh login's
# environment and home folder; sets app_pid.
start() {
  setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin \
    DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy \
    sh -c "cd && exec $exec_line" >"$scratch/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}
finish() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid"; status=killed; else wait "$app_pid"; status=$?; fi
}
# quit WINDOW: "Çıkış", at the right end of the main window's second row of buttons.
quit() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool mousemove --window "$1" 720 88 click 1
}
error_boxes() { xdotool search --all --onlyvisible --name '^Kestuva$' 2>/dev/null | wc -l; }

start
main=$(wait_window "Kestuva Tarihi" 30)
check "the main window appears" '[ -n "$main" ]'
check "no error box" '[ "$(error_boxes)" -eq 0 ]'
check "the program runs as $user" '[ "$(stat -c %U /proc/$app_pid 2>/dev/null)" = "$user" ]'
check "the program runs in $folder" '[ "$(readlink /proc/$app_pid/cwd)" = "$folder" ]'
check "the demo database is the user's" '[ "$(stat -c %U "$folder/kestuva.dat" 2>/dev/null)" = "$user" ]'
check "it holds the demo content" \
  '[ "$(sqlite3 "$folder/kestuva.dat" "SELECT count(*) FROM PADISAH" 2>/dev/null || echo 0)" -gt 30 ]'
[ -n "$shot" ] && [ -n "$main" ] && sleep 1 && import -window root "$shot" 2>/dev/null
if [ -n "$main" ]; then quit "$main"; fi
finish
check "Çıkış ends the program with status 0 (got $status)" '[ "$status" = 0 ]'

# A second start keeps the user's database as it is.
before=$(sha256sum <"$folder/kestuva.dat")
start
main=$(wait_window "Kestuva Tarihi" 30)
check "the second start shows the main window" '[ -n "$main" ] && [ "$(error_boxes)" -eq 0 ]'
if [ -n "$main" ]; then quit "$main"; fi
finish
check "and ends with status 0 (got $status)" '[ "$status" = 0 ]'
check "the database is unchanged" '[ "$before" = "$(sha256sum <"$folder/kestuva.dat")" ]'
[ "$failures" -eq 0 ] || { echo "program output:"; cat "$scratch/app.log"; }

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
