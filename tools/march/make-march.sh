#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Writes the demo march (demo/kestuva.mp3, or the path given): a short march
# of our own, eight bars in 4/4 after a bar of drums, played by a brass-like
# melody, an oom-pah bass and a drum, synthesised note by note with sox and
# encoded with lame. Needs the Debian packages sox and lame.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$top/demo/kestuva.mp3}
rate=22050
beat=0.5          # 120 beats a minute
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seconds for a length in beats
secs() { awk -v b="$1" -v s="$beat" 'BEGIN { printf "%.4f", b * s }'; }

# voice NAME "NOTE:BEATS ..." SOUND VOLUME: one track from a list of notes;
# R is a rest. Each note sounds for 85% of its length.
voice() {
  local name=$1 notes=$2 sound=$3 volume=$4 i=0 parts=()
  for token in $notes; do
    local note=${token%%:*} len
    len=$(secs "${token##*:}")
    local file="$work/$name-$(printf %03d $i).wav"
    if [ "$note" = R ]; then
      sox -n -r $rate -c 1 "$file" trim 0 "$len"
    else
      local on
      on=$(awk -v l="$len" 'BEGIN { printf "%.4f", l * 0.85 }')
      sox -n -r $rate -c 1 "$file" synth "$on" $sound "$note" vol "$volume" \
        fade q 0.01 "$on" 0.06 pad 0 "$(awk -v l="$len" -v o="$on" 'BEGIN { printf "%.4f", l - o }')"
    fi
    parts+=("$file")
    i=$((i + 1))
  done
  sox "${parts[@]}" "$work/$name.wav"
}

# The tune: a bar of rest (the drums play alone), then eight bars.
melody="R:4
  G4:1 C5:1 C5:0.5 D5:0.5 E5:1
  D5:1 C5:1 G4:2
  A4:1 F5:1 F5:0.5 E5:0.5 D5:1
  E5:1 C5:1 G4:2
  C5:0.5 E5:0.5 G5:1 G5:0.5 F5:0.5 E5:1
  F5:0.5 D5:0.5 B4:1 G4:2
  C5:1 E5:0.5 D5:0.5 C5:1 B4:1
  C5:2 C5:1 R:1"
bass="R:4
  C3:1 G2:1 C3:1 G2:1
  G2:1 D3:1 G2:1 D3:1
  F2:1 C3:1 F2:1 C3:1
  C3:1 G2:1 C3:1 G2:1
  C3:1 G2:1 C3:1 G2:1
  G2:1 D3:1 G2:1 D3:1
  C3:1 G2:1 G2:1 D3:1
  C3:2 C3:1 R:1"

voice melody "$melody" "square" 0.22
voice bass "$bass" "triangle" 0.45

# Drums: a low thump on the first and third beat, a snare on every beat.
beat_len=$(secs 1)
sox -n -r $rate -c 1 "$work/thump.wav" synth 0.12 sine 70 vol 0.6 fade q 0.005 0.12 0.1 pad 0 "$(awk -v b="$beat_len" 'BEGIN { printf "%.4f", b - 0.12 }')"
sox -n -r $rate -c 1 "$work/snare.wav" synth 0.07 whitenoise vol 0.18 fade q 0.002 0.07 0.06 pad 0 "$(awk -v b="$beat_len" 'BEGIN { printf "%.4f", b - 0.07 }')"
sox -n -r $rate -c 1 "$work/roll.wav" synth 0.05 whitenoise vol 0.12 fade q 0.002 0.05 0.045 pad 0 "$(awk -v b="$beat_len" 'BEGIN { printf "%.4f", b / 4 - 0.05 }')"
sox -n -r $rate -c 1 "$work/quiet.wav" trim 0 "$beat_len"
kicks=() snares=()
for bar in $(seq 0 8); do
  for b in 1 2 3 4; do
    if [ "$bar" -eq 0 ] && [ "$b" -ge 3 ]; then
      # a short roll leading into the tune
      snares+=("$work/roll.wav" "$work/roll.wav" "$work/roll.wav" "$work/roll.wav")
    else
      snares+=("$work/snare.wav")
    fi
    if [ "$b" -eq 1 ] || [ "$b" -eq 3 ]; then kicks+=("$work/thump.wav"); else kicks+=("$work/quiet.wav"); fi
  done
done
sox "${kicks[@]}" "$work/kicks.wav"
sox "${snares[@]}" "$work/snares.wav"

# Mix, soften the square wave's edge, end with a short fade, and encode.
total=$(soxi -D "$work/melody.wav")
sox -m "$work/melody.wav" "$work/bass.wav" "$work/kicks.wav" "$work/snares.wav" "$work/mix.wav" \
  lowpass 3500 reverb 20 50 40 channels 1 fade t 0 "$total" 0.3 norm -3
lame --silent -b 48 -m m --tt "Kestuva Marşı" "$work/mix.wav" "$out"
echo "wrote $out ($(soxi -D "$work/mix.wav") s)"
