# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that run the viewer without a display of their own.
# The limits are generous: on a small, busy machine a first start of the
# software renderer can take many seconds, and waiting costs nothing when all
# is well. Each is kept once, in seconds, and both the wait and the message
# that ends it read it there; ZENDRITH_XVFB_WAIT and ZENDRITH_WINDOW_WAIT set
# others, as the tests do to see a wait end. Each is multiplied by the factor
# of ZENDRITH_WAIT_SCALE (scripts/lib/wait-scale.sh) as its wait begins.
xvfb_wait=${ZENDRITH_XVFB_WAIT:-60}
window_wait=${ZENDRITH_WINDOW_WAIT:-120}
# Its neighbour, found without dirname, which a caller's PATH may lack.
xvfb_lib=${BASH_SOURCE[0]%/*}
[ "$xvfb_lib" != "${BASH_SOURCE[0]}" ] || xvfb_lib=.
# shellcheck source=scripts/lib/wait-scale.sh
. "$xvfb_lib/wait-scale.sh"

# Starts a virtual X server on a free display, exports DISPLAY for it and
# sets xvfb_pid; fails at once if Xvfb or xwininfo is missing, and after
# xvfb_wait seconds (scaled) if the server gives no display number. The caller stops
# it. Without -noreset the server resets whenever its last client leaves, and
# refuses whoever connects meanwhile: a window lookup that runs just before
# the viewer connects would leave the viewer with "failed to open display".
start_xvfb() {
  local number tool package deadline limit limit_said
  scaled_wait limit "$xvfb_wait" || return 1
  # Both are needed from here on; without them nothing is worth waiting for.
  for tool in Xvfb:xvfb xwininfo:x11-utils; do
    package=${tool#*:}
    tool=${tool%:*}
    command -v "$tool" >/dev/null ||
      { echo "$tool is missing: it comes in the Debian package $package" >&2; return 1; }
  done
  number=$(mktemp)
  # In a session of its own, away from the caller's terminal.
  setsid Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$number" 2>/dev/null </dev/null &
  xvfb_pid=$!
  # Xvfb writes its display number once it accepts connections. The clock,
  # not a count of tries, ends the wait, however long each try takes.
  deadline=$((SECONDS + limit))
  while [ ! -s "$number" ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$number" ]; then
    echo "Xvfb gave no display number within $limit_said" >&2
    rm -f "$number"
    return 1
  fi
  DISPLAY=":$(head -n 1 "$number")"
  export DISPLAY
  rm -f "$number"
}

# zendrith_window PID: prints the id of the window titled Zendrith once it
# shows. Fails, saying why, if the viewer PID ends first or no window shows
# within window_wait seconds (scaled).
zendrith_window() {
  local pid=$1 deadline limit limit_said
  scaled_wait limit "$window_wait" || return 1
  deadline=$((SECONDS + limit))
  while :; do
    xwininfo -name Zendrith 2>/dev/null | awk '/Window id:/ {print $4; found = 1} END {exit !found}' && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "the viewer ended before its window appeared on $DISPLAY" >&2
      return 1
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  echo "no window titled Zendrith appeared on $DISPLAY within $limit_said" >&2
  return 1
}
