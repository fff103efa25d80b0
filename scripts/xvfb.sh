# Sourced by the scripts that run the viewer without a display of their own.

# Starts a virtual X server on a free display, exports DISPLAY for it and
# sets xvfb_pid. The caller stops it.
start_xvfb() {
  local number
  number=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$number" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number" ] && break
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$number")"
  export DISPLAY
  rm -f "$number"
}

# Prints the id of the window titled Zendrith once it shows, or fails after
# ten seconds.
zendrith_window() {
  for _ in $(seq 100); do
    xwininfo -name Zendrith 2>/dev/null | awk '/Window id:/ {print $4; found = 1} END {exit !found}' && return 0
    sleep 0.1
  done
  echo "no window titled Zendrith appeared on $DISPLAY" >&2
  return 1
}
