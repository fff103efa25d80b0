#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/run.sh, the README's first command, as a user meets it: with no
# display, with a display named that no server answers on, and with a real
# one named by -display or DISPLAY; its build stood in for by the viewer
# already built (ZENDRITH_EXE in the environment), so that what is checked
# is the script: what it says and keeps to itself, the status, the picture
# it saves, the packages it asks for, and that nothing of it is left running
# or in TMPDIR.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  local tool
  for tool in Xvfb:xvfb xwininfo:x11-utils xprop:x11-utils import:imagemagick \
    identify:imagemagick convert:imagemagick; do
    command -v "${tool%:*}" >/dev/null || skip "${tool%:*} is missing (Debian package ${tool#*:})"
  done
  [ -x "${ZENDRITH_EXE:-}" ] || skip "ZENDRITH_EXE names no built viewer"
  helper_setup
  viewer=$(realpath "$ZENDRITH_EXE")
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib"
  cp "$project/scripts/run.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/"*.sh "$fixture/scripts/lib/"
  printf '#!/bin/sh\necho "$@" >>"%s"\n' "$work/purposes" >"$fixture/scripts/install-deps.sh"
  chmod 755 "$fixture/scripts/install-deps.sh"
  build=$fixture/build-viewer
  shot=$build/zendrith-screenshot.png
  # cmake: the folder made, and the viewer "built" as a link to the real one;
  # chatter on both streams, as the real one has, which the user need not see.
  # shellcheck disable=SC2016 # the stand-in's own script expands its arguments
  stand_in cmake 'echo "-- cmake chatter"; echo "CMake Warning: cmake noise" >&2
while [ $# -gt 0 ]; do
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

# The "built" viewer a script that records its arguments, then runs the real
# one, or where the first is -fail, says so on both streams and ends with 1.
recording_viewer() {
  # shellcheck disable=SC2016 # the stand-in's own script expands its arguments
  stand_in cmake 'while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; shift ;;
    --build) printf "%s\n" "#!/bin/sh" "echo \"\$*\" >>'"'$work/arguments'"'" \
      "[ \"\$1\" != -fail ] || { echo \"viewer help\"; echo \"zendrith: failed here\" >&2; exit 1; }" \
      "exec '"'$viewer'"' \"\$@\"" >"$2/zendrith"; chmod 755 "$2/zendrith"; shift ;;
  esac
  shift
done'
}

# Nothing run.sh started still runs, and nothing it made is left in its
# TMPDIR.
nothing_left() {
  nothing_left_running
  empty_folder "$tmp"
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

@test "no display: asks for the run packages, says why there is no window, saves the picture, says where, and no more" {
  recording_viewer
  run_sh "" -sync
  status_is 0
  equal "$(cat "$work/purposes")" run
  equal "$(cat "$work/arguments")" -sync
  # Four lines of its own: the build's start and its time, then why there
  # is no window and where the picture is; the build's chatter and the
  # viewer's key help, which go to the virtual server's window, are not the
  # user's to read.
  equal "${#lines[@]}" 4
  equal "${lines[0]}" "Building the viewer in $build (its output is shown only if it fails)"
  [[ ${lines[1]} =~ ^"Built the viewer in "[0-9]+" s: $build/zendrith"$ ]] || { echo "${lines[1]}"; return 1; }
  [[ ${lines[2]} == 'No display to open a window on (no -display given, and DISPLAY empty or not set)'* ]] ||
    { echo "${lines[2]}"; return 1; }
  equal "${lines[3]}" "Screenshot saved: $shot"
  picture_shows_the_scene
  nothing_left
}

@test "run by a relative path under an exported CDPATH that also finds its folder: it builds in its own checkout and saves the picture there" {
  # Where cd finds a folder through CDPATH it goes there, and prints it.
  mkdir -p "$work/elsewhere/project/scripts"
  cd "$work" || return
  run_script env -u DISPLAY CDPATH="$work/elsewhere:." bash project/scripts/run.sh
  status_is 0
  equal "$(cat "$work/purposes")" run
  equal "${lines[3]}" "Screenshot saved: $shot"
  picture_shows_the_scene
  [ ! -e "$work/elsewhere/project/build-viewer" ]
  nothing_left
}

@test "a display named that no server answers on: GLUT's message and status 1, as the bare viewer, with no virtual server" {
  recording_stand_in Xvfb "$work/xvfb-started" 1
  local case args
  # DISPLAY, then run.sh's arguments: the display that -display names wins.
  for case in ":59998|" "|-display :59997" ":59996|-display :59997"; do
    read -ra args <<<"${case#*|}"
    run_sh "${case%%|*}" "${args[@]}"
    status_is 1
    said "failed to open display"
    not_said "No display"
    not_said "Screenshot"
    [ ! -e "$work/xvfb-started" ] || { echo "$case: Xvfb was started"; return 1; }
    nothing_left
  done
}

@test "a picture that shows nothing of the scene is no screenshot: status 1, said, none left, nothing running" {
  local real_convert picture window_wait window_wait_said
  # The wait run.sh makes, under whatever factor this run has.
  scaled_wait window_wait 2
  real_convert=$(command -v convert)
  # A window never drawn (the clear colour alone), one with the floor alone,
  # and a grab that fails, saying so.
  for picture in "xc:black" "xc:black +antialias -fill white -draw 'line 0,0 479,359'" fail; do
    if [ "$picture" = fail ]; then
      stand_in import 'echo "import: unable to grab the window" >&2; exit 1'
    else
      stand_in import "exec '$real_convert' -size 480x360 $picture \"\${!#}\""
    fi
    echo "the picture: $picture"
    run_script env -u DISPLAY ZENDRITH_WINDOW_WAIT=2 bash "$fixture/scripts/run.sh"
    status_is 1
    said "showed nothing of the scene within $window_wait_said; no screenshot"
    not_said "Screenshot saved"
    [ ! -e "$shot" ] || { echo "$picture: a picture is left at $shot"; return 1; }
    nothing_left
  done
}

@test "a grab that fails before the first frame, then works: the tool's error is not shown, the picture is saved" {
  local real_import
  real_import=$(command -v import)
  stand_in import "if [ ! -e '$work/tried' ]; then
  touch '$work/tried'; echo 'import: X error, not yet' >&2; exit 1
fi
exec '$real_import' \"\$@\""
  run_sh ""
  status_is 0
  not_said "import:"
  said "Screenshot saved: $shot"
  picture_shows_the_scene
  nothing_left
}

@test "a viewer that ends before its window in the virtual server: status 1, and what it said shown" {
  recording_viewer
  run_sh "" -fail
  status_is 1
  said "the viewer ended before its window appeared"
  said "zendrith: failed here"
  not_said "Screenshot"
  nothing_left
}

@test "a build that fails stops the command, showing what the build said" {
  stand_in cmake 'echo "CMake Error: no compiler found" >&2; exit 1'
  run_sh ""
  status_is 1
  said "configuring the viewer in $build failed"
  said "CMake Error: no compiler found"
  not_said "No display"
  nothing_left
}

@test "the build runs away from the caller's terminal: in a session of its own, reading nothing" {
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in cmake 'echo "stdin $(readlink /proc/$$/fd/0) leader $([ "$(ps -o sid= -p $$ | tr -d " ")" = $$ ] && echo yes || echo no)" >>"'"$work/build-calls"'"
exit 1'
  echo typed >"$work/typed"
  local status=0 limit limit_said
  scaled_wait limit 60
  env -u DISPLAY PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" \
    timeout "$limit" bash "$fixture/scripts/run.sh" <"$work/typed" >"$work/out" 2>&1 || status=$?
  equal "$status" 1
  equal "$(cat "$work/build-calls")" "stdin /dev/null leader yes"
  nothing_left
}

@test "Ctrl-C, TERM or HUP during the build, which runs in a session of its own: the build ended with it, the status the signal's, no viewer" {
  stand_in cmake 'case "$*" in *--build*) touch "'"$work/building"'"; exec sleep 60 ;; esac'
  local signal number
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -f "$work/building"
    signal_when "$work/building" "$signal" env -u DISPLAY bash "$fixture/scripts/run.sh"
    equal "SIG$signal $status" "SIG$signal $number"
    not_said "No display"
    nothing_left
  done
}

@test "TERM or HUP while the window is waited for: it ends at once, with the signal's status, nothing left" {
  # A window lookup as slow as a busy machine makes it: the signal comes
  # while one runs, and what the wait started must not outlive the script.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake 'while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2"; shift ;;
    --build) printf "%s\n" "#!/bin/sh" "touch '"'$work/started'"'" "exec sleep 600" >"$2/zendrith"
      chmod 755 "$2/zendrith"; shift ;;
  esac
  shift
done'
  signals_while_window_waited env -u DISPLAY ZENDRITH_WINDOW_WAIT=600 bash "$fixture/scripts/run.sh"
}

@test "a virtual server that will not start fails the command, saying why" {
  stand_in Xvfb 'exit 1'
  run_sh ""
  status_is_not 0
  said 'Xvfb gave no display number'
  not_said "Screenshot saved"
  nothing_left
}

# The window's _NET_WM_PID, once it is there: the viewer sets it just after
# the window, which may be found by its name in between.
window_pid() { # display, window
  local limit said deadline
  scaled_wait limit 30
  deadline=$((SECONDS + limit))
  until said=$(xprop -display "$1" -id "$2" _NET_WM_PID 2>&1) && [[ $said == *CARDINAL* ]] ||
    [ "$SECONDS" -ge "$deadline" ]; do
    sleep 0.1
  done
  echo "$said"
}

@test "a display named: the viewer runs apart from the caller's terminal, reading nothing, its control characters taken out, its status the script's" {
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  {
    terminal_probe probe 'printf "out\033]0;title\007\n"; printf "err\033[2J\n" >&2; exit 3'
    stand_in cmake 'case "$*" in *--build*) cp "'"$stand_ins/probe"'" "$2/zendrith" ;; -S*) mkdir -p "$4" ;; esac'
  }
  run_on_terminal env DISPLAY=:59998 bash "$fixture/scripts/run.sh" -sync
  status_is 3
  equal "$(cat "$work/probes")" "zendrith -sync tty no, input /dev/null"
  said "out]0;title"
  said "err[2J"
  no_control_characters
  nothing_left
}

@test "a display named, Ctrl-C, TERM or HUP while the viewer runs: the viewer ended with the script, the status the signal's" {
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake 'case "$*" in *--build*) printf "%s\n" "#!/bin/sh" "touch '"'$work/started'"'" "exec sleep 600" >"$2/zendrith"
  chmod 755 "$2/zendrith" ;; -S*) mkdir -p "$4" ;; esac'
  local signal number
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -f "$work/started"
    signal_when "$work/started" "$signal" env DISPLAY=:59998 bash "$fixture/scripts/run.sh"
    equal "SIG$signal $status" "SIG$signal $number"
    nothing_left
  done
}

@test "a display named that answers, by -display or DISPLAY: the viewer runs there, with the arguments, and ends with the script" {
  # Whatever this test starts carries the marker, and the teardown ends it.
  export ZENDRITH_SCRIPT_TEST=$work
  recording_stand_in Xvfb "$work/xvfb-started" 1
  # shellcheck source=scripts/lib/xvfb.sh
  . "$project/scripts/lib/xvfb.sh"
  start_xvfb
  local real=$DISPLAY case shown window arguments running
  unset DISPLAY
  # DISPLAY as the case says, then run.sh's arguments, apart by |: one that
  # holds a space reaches the viewer as one.
  for case in "-|-display|$real|-sync|two words" "$real|-sync" ":59998|-display|$real|-sync"; do
    local display=(-u DISPLAY) words
    IFS='|' read -ra words <<<"$case"
    [ "${words[0]}" = - ] || display=("DISPLAY=${words[0]}")
    env "${display[@]}" PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" \
      setsid bash "$fixture/scripts/run.sh" "${words[@]:1}" >"$work/real.log" 2>&1 </dev/null &
    shown=$!
    window=$(DISPLAY=$real zendrith_window "$shown" 2>&1) || window=
    [ -n "$window" ] || { echo "$case: no window; said: $(cat "$work/real.log")"; return 1; }
    # Under an emulator (binfmt_misc) the process's executable and the head of
    # its command line are the emulator's; the process id that the window
    # carries, and the arguments after the program's name, are the viewer's
    # own.
    # The viewer's own, from the window's process id, which is the one it
    # has in its namespace: the script's own arguments, after the program.
    [[ $(window_pid "$real" "$window") == "_NET_WM_PID(CARDINAL) = "* ]] || { echo "$case: no pid"; return 1; }
    for running in $(left_running); do
      arguments=$(tr '\0' '|' 2>/dev/null <"/proc/$running/cmdline" || true)
      [ "${arguments%"$build/zendrith|$(printf '%s|' "${words[@]:1}")"}" = "$arguments" ] || break
    done
    [ "${arguments%"$build/zendrith|$(printf '%s|' "${words[@]:1}")"}" != "$arguments" ] ||
      { echo "$case: no viewer with its arguments"; return 1; }
    [ ! -e "$shot" ] || { echo "$case: a picture was taken"; return 1; }
    [ ! -e "$work/xvfb-started" ] || { echo "$case: Xvfb was started"; return 1; }
    # Its log went as the viewer started.
    empty_folder "$tmp"
    kill "$shown"
    status=0
    wait "$shown" 2>/dev/null || status=$?
    equal "$status" 143
    equal "$(left_running)" "$xvfb_pid"
  done
  stop_xvfb
}

# nothing_left_running, as if the environments' reading had found the
# process given, alive at that moment; in run's subshell, which keeps the
# real reading for the teardown.
left_running_were() { # process id
  local found=$1
  # shellcheck disable=SC2317 # called by nothing_left_running
  left_running() { echo "$found"; }
  nothing_left_running
}

@test "what a run left: a process that has ended and waits to be reaped (a zombie) is not left running; a live one is" {
  local parent zombie live zombie_said live_said
  # A parent that never reaps its child, which carries the marker and ends.
  # shellcheck disable=SC2016 # perl expands them
  perl -e 'my $pid = fork(); if (!$pid) { exec "env", @ARGV, "true" } print "$pid\n"; close STDOUT; sleep 600' \
    "${script_env[@]}" >"$work/zombie" 2>/dev/null </dev/null &
  # shellcheck disable=SC2031 # the job just started here
  parent=$!
  env "${script_env[@]}" sleep 600 >/dev/null 2>&1 </dev/null &
  # shellcheck disable=SC2031 # the job just started here
  live=$!
  until [ -s "$work/zombie" ]; do sleep 0.1; done
  zombie=$(cat "$work/zombie")
  until [[ $(cat "/proc/$zombie/stat") == *") Z "* ]]; do sleep 0.1; done
  run left_running_were "$zombie"
  zombie_said="$status:$output"
  run left_running_were "$live"
  live_said="$status:$output"
  kill "$parent" "$live"
  wait "$parent" "$live" || true
  equal "$zombie_said" "0:"
  [[ $live_said == "1:left running:"*"sleep 600" ]] || { echo "$live_said"; return 1; }
}
