# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that run the viewer without a display of their own.
# The limits are generous, as a busy machine's software renderer is slow;
# ZENDRITH_XVFB_WAIT and ZENDRITH_WINDOW_WAIT set others, and
# ZENDRITH_WAIT_SCALE scales them.
xvfb_wait=${ZENDRITH_XVFB_WAIT:-60}
window_wait=${ZENDRITH_WINDOW_WAIT:-120}
# Its neighbour, found without dirname, which a caller's PATH may lack.
xvfb_lib=${BASH_SOURCE[0]%/*}
[ "$xvfb_lib" != "${BASH_SOURCE[0]}" ] || xvfb_lib=.
# shellcheck source=scripts/lib/wait-scale.sh
. "$xvfb_lib/wait-scale.sh"
xvfb_pid='' xvfb_auth=''

# Starts a virtual X server on a free display, exports DISPLAY and XAUTHORITY
# for it; stop_xvfb stops it. Only a client that holds its cookie, in a file
# of its own in TMPDIR, may connect: any local user could otherwise read its
# windows and send it keys. Without -noreset the server resets as its last
# client leaves, and refuses whoever connects meanwhile.
start_xvfb() {
  local number file tool package deadline limit limit_said cookie
  scaled_wait limit "$xvfb_wait" || return 1
  for tool in Xvfb:xvfb xwininfo:x11-utils xauth:xauth; do
    package=${tool#*:}
    tool=${tool%:*}
    command -v "$tool" >/dev/null ||
      { echo "$tool is missing: it comes in the Debian package $package" >&2; return 1; }
  done
  xvfb_auth=$(mktemp)
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie of the file, whatever display it names;
  # its clients need one for the display it picks. The cookie goes on
  # xauth's input: on its command line any local user would read it.
  echo "add zendrith/unix:0 . $cookie" | xauth -q -f "$xvfb_auth" source -
  file=$(mktemp)
  # A KILL of the script, which no trap sees, ends the server too.
  setsid setpriv --pdeathsig KILL Xvfb -displayfd 1 -auth "$xvfb_auth" -screen 0 1024x768x24 -nolisten tcp -noreset \
    >"$file" 2>/dev/null </dev/null &
  xvfb_pid=$!
  deadline=$((SECONDS + limit))
  while [ ! -s "$file" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
    sleep 0.1
  done
  number=$(head -n 1 "$file")
  rm -f "$file"
  [ -n "$number" ] || { echo "Xvfb gave no display number within $limit_said" >&2; stop_xvfb; return 1; }
  export DISPLAY=":$number" XAUTHORITY=$xvfb_auth
  echo "add $DISPLAY . $cookie" | xauth -q -f "$xvfb_auth" source -
}

# Ends the server and the wait for a window, and removes their files.
stop_xvfb() {
  kill ${xvfb_waiter:+"$xvfb_waiter"} ${xvfb_pid:+"$xvfb_pid"} 2>/dev/null || true
  wait ${xvfb_waiter:+"$xvfb_waiter"} ${xvfb_pid:+"$xvfb_pid"} 2>/dev/null || true
  rm -f ${xvfb_auth:+"$xvfb_auth"} ${xvfb_found:+"$xvfb_found"}
  xvfb_pid='' xvfb_auth='' xvfb_waiter='' xvfb_found=''
}

# await_window PID: sets window to what zendrith_window PID prints, and gives
# its status. It waits behind, for a TERM to end the caller at once, where in
# $(...) xwininfo would run on; it takes its TERM once xwininfo has ended.
xvfb_waiter='' xvfb_found=''
await_window() {
  local status=0
  xvfb_found=$(mktemp)
  (
    trap 'exit 143' TERM
    zendrith_window "$1"
  ) >"$xvfb_found" 2>&1 &
  xvfb_waiter=$!
  wait "$xvfb_waiter" || status=$?
  xvfb_waiter=''
  # shellcheck disable=SC2034 # for the caller
  window=$(cat "$xvfb_found")
  rm -f "$xvfb_found"
  xvfb_found=''
  return "$status"
}

# zendrith_window PID: prints the id of the window titled Zendrith once it
# shows; fails, saying why, if the viewer PID ends first or none shows.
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
