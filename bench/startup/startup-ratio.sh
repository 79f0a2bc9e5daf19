#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Kestuva Tarihi developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# How much longer the program takes to show its main window on the demo content
# than a bare Qt Widgets window takes to show itself, both timed in turns by the
# start-up timer under Xvfb + openbox.
#
#   bench/startup/startup-ratio.sh [-n RUNS] [-c PROGRAM]... [TIMER_DIR [BUILD_DIR]]
#
# TIMER_DIR (or $KESTUVA_STARTUP_TIMER) is the timer's folder: startup.sh, its
# X helpers and baseline/, the bare window's source. BUILD_DIR (default build/)
# holds a build of this tree. The bare window is built into
# BUILD_DIR/bench/startup/baseline; the program timed is kestuva-testdrive, whose
# march lives in the build tree. RUNS (default 20) runs of each, alternating.
# Each -c PROGRAM (another build of the program, say of an older version, with
# the same march folder) takes its turns in the same call, for a comparison on
# equal terms. Prints the timer's report, then the ratio of the medians of each
# main window's map to the bare window's, and the machine's load (the one-minute
# load average before and after the runs): on a machine busy with other work the
# programs wait for the processors by turns, and their ratio is not to be trusted.
set -euo pipefail
runs=20 others=()
while getopts n:c: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) others+=("$(readlink -f "$OPTARG")") ;;
    *) sed -n '5p' "$0" | cut -c3- >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
top=$(cd "$(dirname "$0")/../.." && pwd)
timer=${1:-${KESTUVA_STARTUP_TIMER:-}}
build=$(readlink -f "${2:-$top/build}")
if [ -z "$timer" ] || [ ! -x "$timer/startup.sh" ] || [ ! -f "$timer/baseline/CMakeLists.txt" ]; then
  echo "startup-ratio.sh: give the start-up timer's folder (startup.sh, baseline/) as TIMER_DIR" \
       "or in KESTUVA_STARTUP_TIMER" >&2
  exit 2
fi
timer=$(readlink -f "$timer")
program="$build/app/kestuva-testdrive"
builder="$build/tools/demo/kestuva-demo"
for f in "$program" "$builder"; do
  [ -x "$f" ] || { echo "startup-ratio.sh: $f is not built" >&2; exit 2; }
done

# The bare window, built as its own project, as a user of Qt would build it.
baseline_build="$build/bench/startup/baseline"
cmake -S "$timer/baseline" -B "$baseline_build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$baseline_build" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$builder" "$work/kestuva.dat" >/dev/null
march_root=$(sed -n 's/^KESTUVA_TEST_DRIVE_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")
if [ ! -f "$march_root/c/KESTUVA/kestuva.mp3" ]; then
  mkdir -p "$march_root/c/KESTUVA"
  cp "$top/demo/kestuva.mp3" "$march_root/c/KESTUVA/kestuva.mp3"
fi

targets=(Baseline "$baseline_build/baseline" -- "Kestuva Tarihi" "$program")
for p in "${others[@]}"; do targets+=(-- "Kestuva Tarihi" "$p"); done
cd "$work"
load_before=$(cut -d' ' -f1 /proc/loadavg)
"$timer/startup.sh" -n "$runs" "${targets[@]}" | tee "$work/report"
load_after=$(cut -d' ' -f1 /proc/loadavg)
n=2
for p in "$program" "${others[@]}"; do
  ratio=$(awk -v n="$n" '$0 ~ "^program " n ":" { p = 1 } p && $1 == "map" { print $(NF - 3); exit }' "$work/report")
  echo "start-up ratio of $p (main window mapped / bare window mapped, medians of $runs runs): ${ratio:-?}"
  n=$((n + 1))
done
echo "load average (1 min) before the runs: $load_before, after: $load_after, on $(nproc) processors"
