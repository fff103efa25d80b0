#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: screenshots.sh
# Installs what is missing, builds the viewer in build-pictures/ and remakes
# the pictures in docs/ from it, run in a virtual X server. Each picture is
# taken at a chosen frame: a probe preloaded into the viewer stops it once
# that frame is on screen.
set -euo pipefail
# The opening comment is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ $# -eq 0 ] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build="$root/build-pictures"
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
"$root/scripts/install-deps.sh" pictures
apart_shown cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
apart_shown cmake --build "$build" -j"$(nproc)" --target zendrith frame_probe >/dev/null
# shellcheck source=scripts/lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"
# What the viewer says is kept aside and passed on printable once it has
# ended, by the script itself: a filter of its own could outlive the script.
viewer='' said=$(mktemp)
viewer_said() { printable <"$said" >&2 && : >"$said"; }
trap 'kill -9 $viewer 2>/dev/null || true; stop_xvfb; wait 2>/dev/null; viewer_said; rm -f "$said"' EXIT
start_xvfb

# picture NAME FRAME [KEY...]: presses the keys as soon as the window shows,
# then saves frame FRAME as docs/NAME.png once the probe has stopped the
# viewer there (within five minutes, times ZENDRITH_WAIT_SCALE).
picture() {
  local name=$1 frame=$2 window limit limit_said deadline state
  shift 2
  ZENDRITH_PROBE_STOP_AT=$frame LD_PRELOAD=libframe_probe.so LD_LIBRARY_PATH="$build" \
    setsid "$build/zendrith" >/dev/null 2>>"$said" </dev/null &
  viewer=$!
  await_window "$viewer" || { echo "$window" >&2; return 1; }
  if [ $# -gt 0 ]; then
    setsid xdotool windowfocus "$window" key --delay 10 "$@" </dev/null
  fi
  scaled_wait limit 300
  deadline=$((SECONDS + limit))
  # Its state is T once stopped, Z once it has ended and is not yet reaped.
  until state=$(awk '{print $3}' "/proc/$viewer/stat" 2>/dev/null) && [ "$state" = T ]; do
    case $state in Z | '') echo "the viewer ended before frame $frame" >&2; return 1 ;; esac
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "the viewer did not reach frame $frame within $limit_said" >&2
      return 1
    fi
    sleep 0.05
  done
  setsid import -window "$window" "$root/docs/$name.png" </dev/null
  kill -9 "$viewer"
  wait "$viewer" 2>/dev/null || true
  viewer=
  viewer_said
  echo "docs/$name.png: frame $frame${*:+, after $*}"
}

# A cycle of the animation is 628 or 629 frames, as the clock's rounding
# falls: the figure rests through the first 314 and is highest 470 or 471
# frames after the cycle began. The fourth cycle begins with frame 1885 and
# is highest at frame 2356; the pictures wait that long for the keys.
fourth=1885
picture start $((fourth + 200))
picture filled $((fourth + 200)) w
picture filled-culled-from-above $((fourth + 200)) w c Up Up Up Up Up Up Up Up Up Up
picture full-lift $((fourth + 471))
