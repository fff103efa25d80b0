#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: run.sh [GLUT OPTIONS]
# Installs what is missing, builds the viewer in build-viewer/ and opens it
# on your display. With no display to open it on, it runs the viewer in a
# virtual X server instead, saves a screenshot and prints where. The
# arguments go to the viewer, which passes them to GLUT (its own options,
# such as -display host:0); -h or --help, as the first, prints this instead.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, before GLUT
# could see them.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-viewer"
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zendrith >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$build/zendrith" "$@"
fi

if [ -n "${DISPLAY:-}" ]; then
  why="no X server answers on DISPLAY=$DISPLAY"
else
  why="DISPLAY is not set"
fi
echo "No display to open a window on ($why): running Zendrith in a virtual X server and saving a screenshot instead. To see the window, run this from a desktop session, or with DISPLAY naming a running X server."
. "$root/scripts/lib/xvfb.sh"
viewer=
trap 'kill $viewer $xvfb_pid 2>/dev/null; wait 2>/dev/null' EXIT
start_xvfb
"$build/zendrith" "$@" >/dev/null &
viewer=$!
window=$(zendrith_window "$viewer")
sleep 1 # a moment of frames, so the figure has moved on from its first pose
shot="$build/zendrith-screenshot.png"
# On a slow machine the first frame can come later still: until the picture
# shows more than the clear colour, it is taken again.
for _ in $(seq 120); do
  import -window "$window" "$shot"
  [ "$(identify -format %k "$shot")" -le 2 ] || break
  sleep 0.5
done
[ "$(identify -format %k "$shot")" -gt 2 ] ||
  { echo "run.sh: the viewer drew nothing within a minute; no screenshot" >&2; exit 1; }
echo "Screenshot saved: $shot"
