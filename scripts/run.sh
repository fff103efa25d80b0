#!/usr/bin/env bash
# Builds the viewer and opens it on your display. With no display to open it
# on, it runs the viewer in a virtual X server instead, saves a screenshot and
# prints where. Arguments go to the viewer (GLUT's own options, such as -display).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-viewer"
"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target zendrith >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$build/zendrith" "$@"
fi

echo "No X display to open a window on (DISPLAY is ${DISPLAY:-not set}): running Zendrith in a virtual X server and saving a screenshot instead."
work=$(mktemp -d)
trap 'kill $viewer $server 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>/dev/null &
server=$!
viewer=
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
"$build/zendrith" "$@" >/dev/null &
viewer=$!
for _ in $(seq 100); do
  xwininfo -name Zendrith >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1 # a moment of frames, so the figure has moved on from its first pose
shot="$build/zendrith-screenshot.png"
import -window "$(xwininfo -name Zendrith | awk '/Window id:/ {print $4}')" "$shot"
echo "Screenshot saved: $shot"
