#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/screenshots.sh in a fixture project, with its install step, cmake,
# Xvfb, xwininfo, xdotool, import and the viewer stood in for. The viewer
# records the frame it is to stop at and stops itself soon after, as the
# frame probe stops the real one; import records whether the viewer was
# stopped when the picture was taken, and writes the picture.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  log=$work/log
  mkdir -p "$fixture/scripts/lib" "$fixture/docs"
  cp "$project/scripts/screenshots.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/xvfb.sh" "$project/scripts/lib/wait-scale.sh" "$project/scripts/lib/apart.sh" \
    "$fixture/scripts/lib/"
  recording_stand_in install-deps.sh "$log"
  mv "$stand_ins/install-deps.sh" "$fixture/scripts/"
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  {
    stand_in cmake 'echo "cmake $*" >>"'"$log"'"
[ "$1" != -S ] || mkdir -p "$4"
[ "$1" != --build ] || cp "'"$stand_ins"'/viewer" "$2/zendrith"'
    stand_in viewer 'echo "viewer $* stop at ${ZENDRITH_PROBE_STOP_AT:-} preload ${LD_PRELOAD:-}" >>"'"$log"'"
echo $$ >"'"$work"'/viewer.pid"
sleep 0.3
kill -STOP $$
exit 0'
    stand_in Xvfb 'echo 99; exec sleep 60'
    # The window is there once the viewer has started, as the real one's is,
    # so the keys cannot come before the viewer's own line.
    stand_in xwininfo 'pid=$(cat "'"$work"'/viewer.pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null || exit 1
echo "xwininfo: Window id: 0x400007 \"Zendrith\""'
    recording_stand_in xdotool "$log"
    stand_in import 'state=$(awk "{print \$3}" /proc/$(cat "'"$work"'/viewer.pid")/stat)
echo "import $* (viewer $state)" >>"'"$log"'"
for picture; do :; done
echo picture >"$picture"'
  }
}

teardown() {
  helper_teardown
}

calls() { sed "s|$fixture|ROOT|g" "$log"; }
# The viewer's recorded call for a picture at the frame given.
viewer_at() { echo "stop at $1 preload libframe_probe.so"; }

@test "each picture at its frame, after its keys, taken once the viewer has stopped, by either path, also under CDPATH; nothing left running" {
  local way name up="Up Up Up Up Up Up Up Up Up Up"
  for way in absolute relative; do
    rm -f "$log" "$fixture"/docs/*.png
    started_by "$way" project/scripts/screenshots.sh
    # Standard output alone: the stand-in viewer is no library's place to load
    # the probe into, and the loader says so on standard error.
    script_timeout=30 run_script --apart "${started[@]}"
    status_is 0
    equal "$output" "docs/start.png: frame 2085
docs/filled.png: frame 2085, after w
docs/filled-culled-from-above.png: frame 2085, after w c $up
docs/full-lift.png: frame 2356"
    equal "$(calls)" "install-deps.sh pictures
cmake -S ROOT -B ROOT/build-pictures -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build ROOT/build-pictures -j$(nproc) --target zendrith frame_probe
viewer  $(viewer_at 2085)
import -window 0x400007 ROOT/docs/start.png (viewer T)
viewer  $(viewer_at 2085)
xdotool windowfocus 0x400007 key --delay 10 w
import -window 0x400007 ROOT/docs/filled.png (viewer T)
viewer  $(viewer_at 2085)
xdotool windowfocus 0x400007 key --delay 10 w c $up
import -window 0x400007 ROOT/docs/filled-culled-from-above.png (viewer T)
viewer  $(viewer_at 2356)
import -window 0x400007 ROOT/docs/full-lift.png (viewer T)"
    for name in start filled filled-culled-from-above full-lift; do
      equal "$(cat "$fixture/docs/$name.png")" picture
    done
    nothing_left_running
    empty_folder "$tmp"
  done
}

@test "a viewer that ends before its window shows fails the command at once, leaving nothing running" {
  stand_in viewer 'exit 1'
  stand_in xwininfo 'exit 1'
  script_timeout=30 run_script bash "$fixture/scripts/screenshots.sh"
  status_is_not 0
  said "the viewer ended before its window appeared"
  [ ! -e "$fixture/docs/start.png" ] || { echo "a picture was taken"; return 1; }
  nothing_left_running
}

@test "a viewer that never reaches its frame, or ends first, fails the command, saying so, leaving nothing running" {
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in xwininfo 'pid=$(cat "'"$work"'/viewer.pid" 2>/dev/null) && kill -0 "$pid" 2>/dev/null || exit 1
touch "'"$work"'/found"; echo "xwininfo: Window id: 0x400007 \"Zendrith\""'
  local ending said
  while IFS='|' read -r ending said; do
    stand_in viewer "echo \$\$ >'$work/viewer.pid'; until [ -e '$work/found' ]; do sleep 0.05; done; $ending"
    rm -f "$work/found"
    script_timeout=30 run_script env ZENDRITH_WAIT_SCALE=0.01 bash "$fixture/scripts/screenshots.sh"
    status_is 1
    said "$said"
    [ ! -e "$fixture/docs/start.png" ] || { echo "a picture was taken"; return 1; }
    nothing_left_running
  done <<'EOF2'
exec sleep 60|the viewer did not reach frame 2085 within 3 s (300 s times ZENDRITH_WAIT_SCALE 0.01)
exit 0|the viewer ended before frame 2085
EOF2
}

@test "the build and the viewer run away from the caller's terminal, reading nothing, their control characters taken out" {
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  terminal_probe cmake '[ "$1" != -S ] || mkdir -p "$4"
[ "$1" != --build ] || cp "'"$stand_ins"'/viewer" "$2/zendrith"'
  # shellcheck disable=SC2016
  terminal_probe viewer 'echo $$ >"'"$work"'/viewer.pid"
printf "err\033[2J\n" >&2
sleep 0.3
kill -STOP $$
exit 0'
  run_on_terminal bash "$fixture/scripts/screenshots.sh"
  status_is 0
  said "err[2J"
  equal "$(cat "$work/probes")" "cmake -S tty no, input /dev/null
cmake --build tty no, input /dev/null
$(printf 'zendrith  tty no, input /dev/null\n%.0s' 1 2 3 4)"
  no_control_characters
}

@test "an argument: the usage, status 2, nothing built or run" {
  run_script --apart bash "$fixture/scripts/screenshots.sh" start
  status_is 2
  equal "$stderr" "usage: screenshots.sh"
  [ ! -e "$log" ] || { echo "called: $(cat "$log")"; return 1; }
}

@test "TERM or HUP while the window is waited for: it ends at once, with the signal's status, nothing left running or in TMPDIR" {
  # A window lookup as slow as a busy machine makes it: the signal comes
  # while one runs, and what the wait started must not outlive the script.
  stand_in viewer 'exec sleep 600'
  signals_while_window_waited env ZENDRITH_WINDOW_WAIT=600 bash "$fixture/scripts/screenshots.sh"
}
