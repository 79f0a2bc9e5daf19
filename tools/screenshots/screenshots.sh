#!/usr/bin/env bash
# Starts the program on the demo content in a virtual X server and writes a PNG
# of each window: the main window, every topic window with an entry chosen, the
# sultan window, the About window, a lookup box with its list open and a hint.
#   tools/screenshots/screenshots.sh [BUILD_DIR] [OUT_DIR]
# The program used is kestuva-testdrive, whose march lives in the build tree, so
# nothing of the user's own is touched.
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

. "$top/tools/xserver.sh"
XSERVER_SCREEN=1280x800x24 start_xserver 121
pids+=("${xserver_pids[@]}")

"$builder" "$work/kestuva.dat" >/dev/null
mkdir -p "$march_root/c/KESTUVA"
cp "$top/demo/kestuva.mp3" "$march_root/c/KESTUVA/kestuva.mp3"
(cd "$work" && exec "$program") >/dev/null 2>&1 & pids+=($!)

window() { wait_window "$1" 10 || { echo "no window \"$1\"" >&2; return 1; }; }
settle() { sleep "${1:-0.6}"; }
shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
shot_window() { # ID NAME: the screen's part that the window covers, frame included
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
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; settle 0.4; }

main=$(window "Kestuva Tarihi")
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
settle 1
shot main-window

# The hint of the play button: rest the pointer on it.
xdotool mousemove --window "$main" 40 22
settle 1.2
shot hint
xdotool mousemove --window "$main" 400 400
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

# The sultan window, a few rows down.
click "$main" 80 88
id=$(window "Padişahlar"); settle 1
xdotool mousemove --window "$id" 60 8 click 1; settle 0.2
xdotool key Down Down Down Down Down Down Down Down Down Down Down; settle
shot sultan-window
