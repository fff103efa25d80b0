#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run.sh, the README's first command, as a user meets it: with no
# display, with one that no server answers on, and with a real one; its
# build stood in for by the viewer already built (ZENDRITH_EXE), so that what
# is checked is the script: what it says, the status, the picture it saves,
# and that nothing of it is left running.
#   run-script-test.sh ZENDRITH_EXE
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
viewer=$(realpath "$1")
for tool in Xvfb:xvfb xwininfo:x11-utils xdpyinfo:x11-utils xprop:x11-utils import:imagemagick \
  identify:imagemagick convert:imagemagick; do
  command -v "${tool%:*}" >/dev/null ||
    { echo "skipped: ${tool%:*} is missing (Debian package ${tool#*:})"; exit 77; }
done
. "$project/tests/script-testing.sh"
export MESA_SHADER_CACHE_DISABLE=true

fixture=$work/project
mkdir -p "$fixture/scripts"
cp "$project/scripts/run.sh" "$project/scripts/xvfb.sh" "$fixture/scripts/"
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

# Runs run.sh in a session of its own with DISPLAY as given (unset where
# empty), for two minutes at the most; leaves what it said in $said, its
# status in $status, and whatever of it still runs in $running, which is then
# ended. What it says goes to a file: a pipe would wait for whatever it left.
run_script() { # DISPLAY, then run.sh's arguments
  local display=(-u DISPLAY)
  [ -z "$1" ] || display=("DISPLAY=$1")
  shift
  rm -rf "$build"
  status=0
  env "${display[@]}" PATH="$stand_ins:$PATH" ZENDRITH_SCRIPT_TEST="$work" timeout 120 \
    setsid bash "$fixture/scripts/run.sh" "$@" >"$work/said" 2>&1 </dev/null || status=$?
  said=$(cat "$work/said")
  running=$(left_running)
  # shellcheck disable=SC2086 # one process id a line, one argument each
  [ -z "$running" ] || kill $running 2>/dev/null || true
}

# The processes that run.sh started and left: they carry its marker.
left_running() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $pid != "$$" && $pid != "$BASHPID" ]] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "ZENDRITH_SCRIPT_TEST=$work" && echo "$pid"
  done
  return 0
}

# The saved picture is the window's, 480 by 360, and shows the scene: the
# magenta cap and the green figure, not a blank first frame.
check_picture() { # what
  check "$1: the picture is saved" [ -s "$shot" ]
  [ -s "$shot" ] || return 0
  check "$1: the picture is the window's, 480 by 360" [ "$(identify -format %wx%h "$shot")" = 480x360 ]
  local colours
  colours=$(convert "$shot" -format %c histogram:info:- 2>/dev/null)
  check "$1: the picture shows the magenta cap" contains "$colours" '#FF00FF'
  check "$1: the picture shows the green figure" contains "$colours" '#00FF80'
}

for display in "" :59998; do
  what="DISPLAY=${display:-(unset)}"
  run_script "$display"
  check "$what: succeeds" [ "$status" -eq 0 ]
  if [ -z "$display" ]; then
    check "$what: says why there is no window" contains "$said" 'No display to open a window on (DISPLAY is not set)'
  else
    check "$what: says why there is no window" contains "$said" "no X server answers on DISPLAY=$display"
  fi
  check "$what: says where the picture is" contains "$said" "Screenshot saved: $shot"
  check_picture "$what"
  check "$what: leaves nothing running" [ -z "$running" ]
done

# A step that fails fails the command: no picture claimed, nothing left.
stand_in import 'exit 1'
run_script ""
check "a failed screenshot: fails" [ "$status" -ne 0 ]
check "a failed screenshot: claims no picture" lacks "$said" "Screenshot saved"
check "a failed screenshot: leaves nothing running" [ -z "$running" ]
rm "$stand_ins/import"

# Without a display too, the viewer gets the arguments: one that names a
# display nobody answers on ends it before its window shows, and the command
# fails, saying so.
run_script "" -display :59997
check "no display, arguments: they reach the viewer, which fails, and so does the command" \
  [ "$status" -ne 0 ]
check "no display, arguments: says the viewer ended" contains "$said" 'the viewer ended before its window'
check "no display, arguments: leaves nothing running" [ -z "$running" ]

# A virtual server that will not start fails the command, saying why.
stand_in Xvfb 'exit 1'
run_script ""
check "no virtual server: fails" [ "$status" -ne 0 ]
check "no virtual server: says why" contains "$said" 'Xvfb gave no display number'
check "no virtual server: claims no picture" lacks "$said" "Screenshot saved"
rm "$stand_ins/Xvfb"

# On a real display the viewer itself runs there, with the arguments given.
. "$project/scripts/xvfb.sh"
start_xvfb
cleanups+=("kill $xvfb_pid")
rm -rf "$build"
PATH="$stand_ins:$PATH" setsid bash "$fixture/scripts/run.sh" -sync >"$work/real.log" 2>&1 </dev/null &
shown=$!
cleanups+=("kill $shown")
window=$(zendrith_window "$shown" 2>&1) || window=
check "a real display: the viewer's window shows there" [ -n "$window" ]
# Under an emulator (binfmt_misc) the process's executable and the head of
# its command line are the emulator's; the process id that the window
# carries, and the arguments after the program's name, are the viewer's own.
said=$(xprop -id "$window" _NET_WM_PID 2>&1 || true)
check "a real display: the viewer runs in the script's place" [ "$said" = "_NET_WM_PID(CARDINAL) = $shown" ]
said=$(tr '\0' ' ' 2>/dev/null <"/proc/$shown/cmdline" || true)
check "a real display: the viewer has the script's arguments" [ "${said%"$build/zendrith -sync "}" != "$said" ]
said=$(cat "$work/real.log")
check "a real display: takes no picture" [ ! -e "$shot" ]
kill "$shown" 2>/dev/null || true

end_test run.sh
