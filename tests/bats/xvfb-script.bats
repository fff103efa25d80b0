#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/lib/xvfb.sh, as the scripts that source it use it: start_xvfb with
# Xvfb stood in for (one that dies, one that starts late, none at all) and
# with the real one, and zendrith_window with xwininfo stood in for.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # An Xvfb that writes its display number after the seconds given,
  # recording its arguments; or one that ends at once.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in Xvfb 'echo "$*" >"'"$work"'/xvfb-arguments"
sleep "${XVFB_DELAY:-0}"
[ -z "${XVFB_DIES:-}" ] || exit 1
echo 99
exec sleep 30'
  stand_in xwininfo 'echo "xwininfo: Window id: 0x400007 \"Zendrith\""'
}

teardown() {
  helper_teardown
}

# Runs start_xvfb in a shell of its own with the PATH given and the test's
# TMPDIR, for a minute (scaled) at the most, after which timeout ends it with
# status 124; leaves what it said in $output, its status in $status, the
# DISPLAY it exported in $display, and what it left in TMPDIR in $left.
try_start() { # PATH
  local limit limit_said
  scaled_wait limit 60
  status=0
  # shellcheck disable=SC2016 # the inner shell expands them
  output=$(timeout "$limit" env PATH="$1" TMPDIR="$tmp" "${script_env[@]}" bash -c '. "$0"
    trap stop_xvfb EXIT
    start_xvfb || exit; echo "DISPLAY=$DISPLAY"' "$project/scripts/lib/xvfb.sh" 2>&1) || status=$?
  display=$(sed -n 's/^DISPLAY=//p' <<<"$output")
  left=$(ls -A "$tmp")
}

@test "a server that starts: DISPLAY is its number; it keeps going as clients come and go, listens on no TCP port, and its cookie is on no command line" {
  # An xauth that records its arguments, then does the real one's work.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in xauth 'echo "$*" >>"'"$work"'/xauth-arguments"
exec "'"$(command -v xauth)"'" "$@"'
  try_start "$stand_ins:$PATH"
  [ -s "$work/xauth-arguments" ]
  if grep -E '[0-9a-f]{32}' "$work/xauth-arguments" "$work/xvfb-arguments"; then return 1; fi
  equal "$display" :99
  equal "$left" ""
  local arguments
  arguments=$(cat "$work/xvfb-arguments")
  [[ "$arguments" == *-noreset* ]] || { echo "arguments: $arguments"; return 1; }
  # It reports its number on standard output.
  [[ "$arguments" =~ -displayfd\ 1\ .*-nolisten\ tcp ]] || { echo "arguments: $arguments"; return 1; }
}

@test "a server that takes 3 s to start is waited for" {
  XVFB_DELAY=3 try_start "$stand_ins:$PATH"
  equal "$display" :99
}

@test "a server that dies: start_xvfb fails at once, saying so, and leaves no file" {
  # Not after its wait, which would outlast the run's own limit.
  XVFB_DIES=yes ZENDRITH_XVFB_WAIT=100000 try_start "$stand_ins:$PATH"
  status_is_not 0
  status_is_not 124
  said 'Xvfb gave no display number'
  equal "$left" ""
}

@test "without Xvfb, xwininfo or xauth: start_xvfb fails, naming the package that brings it" {
  local missing tools
  for missing in Xvfb:xvfb xwininfo:x11-utils xauth:xauth; do
    tools=$work/tools-${missing%:*}
    only_tools "$tools" bash mktemp seq sleep head rm cat date od tr
    [ "${missing%:*}" = Xvfb ] || ln -s "$stand_ins/Xvfb" "$tools/Xvfb"
    [ "${missing%:*}" = xwininfo ] || ln -s "$stand_ins/xwininfo" "$tools/xwininfo"
    [ "${missing%:*}" = xauth ] || ln -s "$(command -v xauth)" "$tools/xauth"
    try_start "$tools"
    status_is_not 0
    said "${missing%:*} is missing: it comes in the Debian package ${missing#*:}"
  done
}

@test "the real Xvfb: its display answers a client that holds its cookie, from a file of its own in TMPDIR that no one else reads, and no other; the file goes with it" {
  command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null ||
    skip "Xvfb or xdpyinfo is missing (Debian packages xvfb, x11-utils)"
  # shellcheck disable=SC2016 # the inner shell expands them
  output=$(env "${script_env[@]}" TMPDIR="$tmp" bash -c '. "$0"; start_xvfb; xdpyinfo >/dev/null && echo answers
    XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1 || echo "refuses another"
    stat -c %a "$XAUTHORITY"; echo "${XAUTHORITY%/*}"
    stop_xvfb; exit 0' "$project/scripts/lib/xvfb.sh" 2>&1) || true
  equal "$output" "answers"$'\n'"refuses another"$'\n'600$'\n'"$tmp"
  empty_folder "$tmp"
}

@test "the real Xvfb, beside servers of another /tmp on the same network: it takes a display of its own" {
  command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null ||
    skip "Xvfb or xdpyinfo is missing (Debian packages xvfb, x11-utils)"
  hold_other_displays
  local limit limit_said
  scaled_wait limit 30
  # shellcheck disable=SC2016 # the inner shell expands them
  output=$(env "${script_env[@]}" LIMIT="$limit" bash -c '. "$0"; start_xvfb; echo "$DISPLAY"
    timeout "$LIMIT" xdpyinfo >/dev/null && echo answers
    kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; exit 0' "$project/scripts/lib/xvfb.sh" 2>&1) || true
  local display=${output%%$'\n'*}
  [[ " $held " != *" ${display#:} "* ]] || { echo "took $display, held by another: $held"; return 1; }
  equal "${output#*$'\n'}" answers
}

@test "zendrith_window prints the window's id from xwininfo's line" {
  # shellcheck disable=SC2016 # the inner shell expands them
  output=$(env PATH="$stand_ins:$PATH" "${script_env[@]}" bash -c '. "$0"; DISPLAY=:99; sleep 30 &
    zendrith_window $!; kill $!' "$project/scripts/lib/xvfb.sh" 2>&1) || true
  equal "$output" 0x400007
}

@test "zendrith_window, the viewer gone first: fails at once, saying so" {
  stand_in xwininfo 'echo "xwininfo: error: No window with name Zendrith exists!" >&2; exit 1'
  status=0
  # shellcheck disable=SC2016 # the inner shell expands them
  output=$(env PATH="$stand_ins:$PATH" "${script_env[@]}" bash -c '. "$0"; DISPLAY=:99; true & pid=$!
    wait; zendrith_window $pid' "$project/scripts/lib/xvfb.sh" 2>&1) || status=$?
  status_is_not 0
  said 'the viewer ended before its window'
}

# shellcheck disable=SC2016 # the inner shell expands them
@test "a KILL of the script, which no trap sees, ends its server too" {
  local limit limit_said deadline
  env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" bash -c '. "$0"
    start_xvfb && kill -KILL $$' "$project/scripts/lib/xvfb.sh" >/dev/null 2>&1 || true
  scaled_wait limit 30
  deadline=$((SECONDS + limit))
  until [ -z "$(left_running)" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
  nothing_left_running
}
