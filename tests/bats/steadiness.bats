#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/steadiness.sh in a fixture project whose build folder holds a
# stand-in viewer, with ctest, taskset and the bats runner stood in for by
# ones that record their call and fail where the test says: every run
# started at once on the processors named, every failure counted and its
# output kept.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  mkdir -p "$fixture/scripts" "$fixture/tests/bats" "$fixture/build"
  cp "$project/scripts/steadiness.sh" "$fixture/scripts/"
  touch "$fixture/build/CTestTestfile.cmake"
  printf '#!/bin/sh\n' >"$fixture/build/zendrith"
  chmod 755 "$fixture/build/zendrith"
  # Each run waits until RUNS runs have started, so that all run at once;
  # the first run of the stand-in that FAIL_RUNS names fails, saying so.
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  local record='echo "$(basename "$0") $*" >>"'"$work/calls"'"
touch "'"$work"'/started/$$"
until [ "$(ls "'"$work"'/started" | wc -l)" -ge "${RUNS:-2}" ]; do sleep 0.1; done
echo "run of $(basename "$0")"
# mkdir, which only one of the runs at once can do, picks the one that fails.
# It fails as ctest does, with 8: any status but 0 is a failed run.
case " ${FAIL_RUNS:-} " in *" $(basename "$0")"*) ! mkdir "'"$work"'/failed-$(basename "$0")" 2>/dev/null || { echo "it failed"; exit 8; } ;; esac
# Where HOLD is set, every run goes on until it is ended.
[ -z "${HOLD:-}" ] || { touch "'"$work"'/holding"; exec sleep 600; }'
  mkdir -p "$work/started"
  stand_in ctest "$record"
  stand_in run.sh "$record"
  cp "$stand_ins/run.sh" "$fixture/tests/bats/run.sh"
  rm "$stand_ins/run.sh"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in taskset 'echo "taskset $1 $2" >>"'"$work/pinned"'"; shift 2; exec "$@"'
}

teardown() {
  helper_teardown
}

@test "every run at once on the processors named, all passing: counted, status 0" {
  RUNS=4 run_script bash "$fixture/scripts/steadiness.sh" 2 6,7
  status_is 0
  said "the quick suite: 2 of 2 runs passed"
  said "run-script.bats: 2 of 2 runs passed"
  equal "${lines[-1]%, in *}" "steadiness.sh: 0 of 4 runs failed"
  equal "$(sort -u "$work/pinned")" "taskset -c 6,7"
  equal "$(wc -l <"$work/pinned")" 4
  equal "$(grep -c '^ctest --test-dir .* -LE long|package' "$work/calls")" 2
  equal "$(grep -c "^run.sh .*/run-script.bats ZENDRITH_EXE=$fixture/build/zendrith" "$work/calls")" 2
  empty_folder "$tmp"
}

@test "a run that fails is counted, its output kept, and the command fails; three runs of each unless named" {
  RUNS=6 FAIL_RUNS=ctest script_timeout=60 run_script bash "$fixture/scripts/steadiness.sh"
  status_is 1
  said "the quick suite: 2 of 3 runs passed"
  said "run-script.bats: 3 of 3 runs passed"
  equal "${lines[-1]%, in *}" "steadiness.sh: 1 of 6 runs failed"
  equal "$(sort -u "$work/pinned")" "taskset -c 0,1"
  local kept
  kept=$(find "$fixture/build/steadiness" -name 'quick-*.log')
  [ -n "$kept" ] && grep -q "it failed" "$kept"
  said "failed (status 8): $kept"
  empty_folder "$tmp"
}

@test "Ctrl-C, TERM or HUP while the runs go on: every run ended with its session, the signal's status" {
  local signal number
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -rf "$work/holding" "$work/started"
    mkdir "$work/started"
    RUNS=4 HOLD=yes signal_when "$work/holding" "$signal" bash "$fixture/scripts/steadiness.sh" 2
    equal "SIG$signal $status" "SIG$signal $number"
    equal "$(find "$work/started" -type f | wc -l)" 4
    nothing_left_running
    empty_folder "$tmp"
  done
}

@test "no release build, or wrong arguments: said, and nothing run" {
  rm "$fixture/build/zendrith"
  run_script bash "$fixture/scripts/steadiness.sh"
  status_is 1
  said "no release build with its tests in $fixture/build: run scripts/test.sh --quick first"
  # A viewer built, but not its tests.
  printf '#!/bin/sh\n' >"$fixture/build/zendrith"
  chmod 755 "$fixture/build/zendrith"
  rm "$fixture/build/CTestTestfile.cmake"
  run_script bash "$fixture/scripts/steadiness.sh"
  status_is 1
  said "no release build with its tests in $fixture/build: run scripts/test.sh --quick first"
  local arguments
  for arguments in "0" "two" "2 cores" "1 0,1 more"; do
    # shellcheck disable=SC2086 # the words, each an argument
    run_script --apart bash "$fixture/scripts/steadiness.sh" $arguments
    status_is 2
    equal "$stderr" "usage: steadiness.sh [RUNS [CPUS]]"
  done
  [ ! -e "$work/calls" ]
}
