#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Starts the program on the demo content in a virtual X server and writes a PNG
# of each window: the main window, every topic window with an entry chosen, the
# sultan window, the About window, the search window, a lookup box with its list
# open and a hint.
#   tools/screenshots/screenshots.sh [BUILD_DIR] [OUT_DIR]
# With QT_SCALE_FACTOR set (1.5, 2) the screen is as many times larger and the
# program draws at that many device pixels per pixel; the pictures kept in
# doc/screenshots/1.5x and doc/screenshots/2x are made so:
#   QT_SCALE_FACTOR=2 tools/screenshots/screenshots.sh build doc/screenshots/2x
# The program used is kestuva-testdrive, whose march lives in the build tree,
# and its search index goes to a scratch folder, so nothing of the user's own is
# touched.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$top/build}")
out=$(mkdir -p "${2:-$top/doc/screenshots}" && readlink -f "${2:-$top/doc/screenshots}")
program="$build/app/kestuva-testdrive"
builder="$build/tools/demo/kestuva-demo"
march_root=$(sed -n 's/^KESTUVA_TEST_DRIVE_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

scale=${QT_SCALE_FACTOR:-1}
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }   # pixels to device pixels

. "$top/tools/xserver.sh"
XSERVER_SCREEN="$(px 1280)x$(px 800)x24" start_xserver 121
pids+=("${xserver_pids[@]}")

"$builder" "$work/kestuva.dat" >/dev/null
mkdir -p "$march_root/c/KESTUVA"
cp "$top/demo/kestuva.mp3" "$march_root/c/KESTUVA/kestuva.mp3"
(cd "$work" && XDG_CACHE_HOME="$work/cache" exec "$program") >/dev/null 2>&1 & pids+=($!)

window() { wait_window "$1" 10 || { echo "no window \"$1\"" >&2; return 1; }; }
settle() { sleep "${1:-0.6}"; }
# At another ratio than 1, a window of each kind: the main window, a topic
# window, the sultan window, the About window and the search window.
wanted() { [ "$scale" = 1 ] || case $1 in main-window|topic-donem|sultan-window|about|search) true ;; *) false ;; esac; }
shot() { wanted "$1" || return 0; import -window root "$out/$1.png"; echo "$out/$1.png"; }
shot_window() { # ID NAME: the screen's part that the window covers, frame included
  wanted "$2" || return 0
  local frame geometry
  local parent; parent=$(xwininfo -id "$1" -children | grep "Parent window id:")
  case $parent in
    *"(the root window)"*|"") frame=$1 ;;
    *) frame=$(echo "$parent" | sed 's/.*id: \(0x[0-9a-f]*\).*/\1/') ;;
  esac
  geometry=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                                         /Width:/{w=$2} /Height:/{h=$2} END{print w "x" h "+" x "+" y}')
  import -window root -crop "$geometry" +repage "$out/$2.png"
  echo "$out/$2.png"
}
click() { xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")" click 1; settle 0.4; }

main=$(window "Kestuva Tarihi")
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
settle 1
shot main-window

# The hint of the play button: rest the pointer on it.
xdotool mousemove --window "$main" "$(px 40)" "$(px 22)"
settle 1.2
shot hint
xdotool mousemove --window "$main" "$(px 400)" "$(px 400)"
settle 0.3

# Topic windows: open each, choose an entry by typing into its lookup box, shoot.
topic() { # BUTTON_X BUTTON_Y CAPTION FILE LETTERS
  click "$main" "$1" "$2"
  local id; id=$(window "$3")
  settle
  click "$id" 150 23                         # the lookup box: its list opens
  xdotool key Escape; settle 0.2             # closed again, the box keeps the focus
  xdotool type --delay 60 "$5"; settle
  shot_window "$id" "$4"
  xdotool key alt+F4; settle
}
topic 80 60 "Dönemler" topic-donem "Y"
topic 240 60 "Önemli Kişiler" topic-kisiler "Mim"
topic 400 60 "Savaşlar" topic-savas "Mo"
topic 560 60 "Olaylar" topic-olay "İs"
topic 240 88 "Devlet Teşkilatı" topic-devlet "Sa"
topic 400 88 "Antlaşmalar" topic-antlasma "Kar"
topic 560 88 "Kronoloji" topic-kronoloji "14"

# A lookup box with its list open.
click "$main" 240 88
id=$(window "Devlet Teşkilatı"); settle
click "$id" 150 23; settle
shot_window "$id" lookup-list-open
xdotool key Escape; settle 0.2; xdotool key alt+F4; settle

# The About window.
click "$main" 720 60
id=$(window "Hakkinda"); settle
shot_window "$id" about
xdotool key alt+F4; settle

# The search window (Ctrl+F) with a word looked up.
xdotool key ctrl+f
id=$(window "Ara"); settle 1
xdotool type --delay 60 "savaş"; settle 2
shot_window "$id" search
xdotool key Escape; settle        # Escape closes it

# The sultan window, a few rows down.
click "$main" 80 88
id=$(window "Padişahlar"); settle 1
xdotool mousemove --window "$id" "$(px 60)" "$(px 8)" click 1; settle 0.2
xdotool key Down Down Down Down Down Down Down Down Down Down Down; settle
shot sultan-window
