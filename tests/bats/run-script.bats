#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/run.sh, the README's first command, as a user meets it: with no
# display, with one that no server answers on, and with a real one; its
# build stood in for by the viewer already built (ZENDRITH_EXE in the
# environment), so that what is checked is the script: what it says, the
# status, the picture it saves, and that nothing of it is left running.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  local tool
  for tool in Xvfb:xvfb xwininfo:x11-utils xdpyinfo:x11-utils xprop:x11-utils import:imagemagick \
    identify:imagemagick convert:imagemagick; do
    command -v "${tool%:*}" >/dev/null || skip "${tool%:*} is missing (Debian package ${tool#*:})"
  done
  [ -x "${ZENDRITH_EXE:-}" ] || skip "ZENDRITH_EXE names no built viewer"
  helper_setup
  viewer=$(realpath "$ZENDRITH_EXE")
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib"
  cp "$project/scripts/run.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/xvfb.sh" "$project/scripts/lib/wait-scale.sh" "$fixture/scripts/lib/"
  printf '#!/bin/sh\nexit 0\n' >"$fixture/scripts/install-deps.sh"
  chmod 755 "$fixture/scripts/install-deps.sh"
  build=$fixture/build-viewer
  shot=$build/zendrith-screenshot.png
  # cmake: the folder made, and the viewer "built" as a link to the real one.
  # shellcheck disable=SC2016 # the stand-in's own script expands its arguments
  stand_in cmake 'while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; shift ;;
    --build) ln -sf "'"$viewer"'" "$2/zendrith"; shift ;;
  esac
  shift
done'
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

# Runs run.sh with DISPLAY as given (unset where empty) and the arguments.
run_sh() { # DISPLAY, then run.sh's arguments
  local display=(-u DISPLAY)
  [ -z "$1" ] || display=("DISPLAY=$1")
  shift
  run_script env "${display[@]}" bash "$fixture/scripts/run.sh" "$@"
}

# The saved picture is the window's, 480 by 360, and shows the scene: the
# magenta cap and the green figure, not a blank first frame.
picture_shows_the_scene() {
  [ -s "$shot" ] || { echo "no picture saved"; return 1; }
  equal "$(identify -format %wx%h "$shot")" 480x360
  local colours
  colours=$(convert "$shot" -format %c histogram:info:- 2>/dev/null)
  [[ "$colours" == *'#FF00FF'* ]] || { echo "no magenta cap: $colours"; return 1; }
  [[ "$colours" == *'#00FF80'* ]] || { echo "no green figure: $colours"; return 1; }
}

@test "DISPLAY unset: says why there is no window, saves the picture, says where, leaves nothing running" {
  run_sh ""
  status_is 0
  said 'No display to open a window on (DISPLAY is not set)'
  said "Screenshot saved: $shot"
  picture_shows_the_scene
  nothing_left_running
}

@test "a DISPLAY no server answers on: says so, saves the picture, says where, leaves nothing running" {
  run_sh :59998
  status_is 0
  said "no X server answers on DISPLAY=:59998"
  said "Screenshot saved: $shot"
  picture_shows_the_scene
  nothing_left_running
}

@test "a screenshot that fails fails the command: no picture claimed, nothing left running" {
  stand_in import 'exit 1'
  run_sh ""
  status_is_not 0
  not_said "Screenshot saved"
  nothing_left_running
}

@test "without a display too the viewer gets the arguments: a display nobody answers on ends it, and the command fails" {
  run_sh "" -display :59997
  status_is_not 0
  said 'the viewer ended before its window'
  nothing_left_running
}

@test "a virtual server that will not start fails the command, saying why" {
  stand_in Xvfb 'exit 1'
  run_sh ""
  status_is_not 0
  said 'Xvfb gave no display number'
  not_said "Screenshot saved"
}

@test "on a real display the viewer itself runs there, in the script's place, with the arguments given" {
  # Whatever this test starts carries the marker, and the teardown ends it.
  export ZENDRITH_SCRIPT_TEST=$work
  # shellcheck source=scripts/lib/xvfb.sh
  . "$project/scripts/lib/xvfb.sh"
  start_xvfb
  env PATH="$stand_ins:$PATH" "${script_env[@]}" setsid bash "$fixture/scripts/run.sh" -sync >"$work/real.log" 2>&1 </dev/null &
  local shown=$! window
  window=$(zendrith_window "$shown" 2>&1) || window=
  [ -n "$window" ] || { echo "no window; said: $(cat "$work/real.log")"; return 1; }
  # Under an emulator (binfmt_misc) the process's executable and the head of
  # its command line are the emulator's; the process id that the window
  # carries, and the arguments after the program's name, are the viewer's own.
  equal "$(xprop -id "$window" _NET_WM_PID 2>&1 || true)" "_NET_WM_PID(CARDINAL) = $shown"
  local arguments
  arguments=$(tr '\0' ' ' 2>/dev/null <"/proc/$shown/cmdline" || true)
  [ "${arguments%"$build/zendrith -sync "}" != "$arguments" ] || { echo "arguments: $arguments"; return 1; }
  [ ! -e "$shot" ] || { echo "a picture was taken"; return 1; }
  kill "$shown" "$xvfb_pid"
  wait "$shown" "$xvfb_pid" 2>/dev/null || true
}
