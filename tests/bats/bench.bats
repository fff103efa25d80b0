#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/bench.sh as a developer runs it, in a fixture project with its
# install step, cmake and the benchmark itself stood in for: each records its
# arguments, and the benchmark prints a table of its own.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  log=$work/log
  mkdir -p "$fixture/scripts/lib"
  cp "$project/scripts/bench.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/apart.sh" "$project/scripts/lib/wait-scale.sh" "$fixture/scripts/lib/"
  recording_stand_in install-deps.sh "$log"
  mv "$stand_ins/install-deps.sh" "$fixture/scripts/"
  # cmake: records its call; a build makes the benchmark, which records its
  # own and prints its table, or fails with BENCH_FAILS.
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  stand_in cmake 'echo "cmake $*" >>"'"$log"'"
[ -z "${CMAKE_FAILS:-}" ] || exit 3
if [ "$1" = --build ]; then
  mkdir -p "$2/bench"
  printf "%s\n" "#!/usr/bin/env bash" "echo \"frame_bench \$*\" >>\"'"$log"'\"" \
    "echo \"M = 6 wireframe 1.000 ms\"" "exit \${BENCH_FAILS:-0}" >"$2/bench/frame_bench"
  chmod 755 "$2/bench/frame_bench"
fi'
}

teardown() {
  helper_teardown
}

calls() { sed "s|$fixture|ROOT|g" "$log"; }

@test "no argument, by either path, also under CDPATH: the release build of the benchmark alone, then 7 rounds, its table shown" {
  local way
  for way in absolute relative; do
    rm -f "$log"
    started_by "$way" project/scripts/bench.sh
    run_script "${started[@]}"
    status_is 0
    equal "$output" "M = 6 wireframe 1.000 ms"
    equal "$(calls)" "install-deps.sh bench
cmake -S ROOT -B ROOT/build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZENDRITH_BENCH=ON
cmake --build ROOT/build-bench -j$(nproc) --target frame_bench
frame_bench 7"
  done
}

@test "ROUNDS: the number of rounds given, however many digits" {
  local rounds
  for rounds in 1 9 12; do
    rm -f "$log"
    run_script bash "$fixture/scripts/bench.sh" "$rounds"
    status_is 0
    equal "$(tail -n 1 "$log")" "frame_bench $rounds"
  done
}

@test "a wrong argument: the usage, status 2, and nothing built or run" {
  # Each case, its arguments separated by commas.
  local case arguments
  for case in 0 -3 07 abc 1.5 3,4; do
    IFS=, read -r -a arguments <<<"$case"
    rm -f "$log"
    run_script --apart bash "$fixture/scripts/bench.sh" "${arguments[@]}"
    status_is 2
    equal "$stderr" "usage: bench.sh [ROUNDS]"
    equal "$output" ""
    [ ! -e "$log" ] || { echo "for '$case', called: $(cat "$log")"; return 1; }
  done
}

@test "a failing build or benchmark fails the command, and a failed build runs nothing" {
  CMAKE_FAILS=yes run_script bash "$fixture/scripts/bench.sh"
  status_is 3
  [ "$(calls | tail -n 1)" = "cmake -S ROOT -B ROOT/build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZENDRITH_BENCH=ON" ]
  rm -f "$log"
  BENCH_FAILS=4 run_script bash "$fixture/scripts/bench.sh"
  status_is 4
}

@test "Ctrl-C, TERM or HUP while the benchmark runs in a session of its own: it ends with it, with the signal's status" {
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake '[ "$1" != --build ] || { mkdir -p "$2/bench"
  printf "%s\n" "#!/bin/sh" "touch '"'$work/running'"'" "exec sleep 60" >"$2/bench/frame_bench"
  chmod 755 "$2/bench/frame_bench"; }'
  local signal number
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -f "$work/running"
    signal_when "$work/running" "$signal" bash "$fixture/scripts/bench.sh"
    equal "SIG$signal $status" "SIG$signal $number"
    nothing_left_running
  done
}

@test "the build and the benchmark run away from the caller's terminal, reading nothing; the build's control characters are taken out" {
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  terminal_probe cmake '[ "$1" != --build ] || { mkdir -p "$2/bench"; cp "'"$stand_ins"'/frame_bench" "$2/bench/"; }'
  terminal_probe frame_bench 'exit 0'
  run_on_terminal bash "$fixture/scripts/bench.sh"
  status_is 0
  equal "$(cat "$work/probes")" "cmake -S tty no, input /dev/null
cmake --build tty no, input /dev/null
frame_bench 7 tty no, input /dev/null"
  no_control_characters
}
