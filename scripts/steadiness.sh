#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: steadiness.sh [RUNS [CPUS]]
# How steady the suite is on a busy machine: RUNS copies (3 unless named) of
# the quick suite (CTest over build/, less the labels long and package, as
# test.sh --quick runs it) and RUNS of run-script.bats alone, all started at
# once and pinned to the processors CPUS (taskset's list, 0,1 unless named:
# two cores, as a small CI machine has), so that each runs on a machine as
# busy as the others make it. No run is timed: every failure is counted.
# It prints each run's result as it ends, then how many runs of each passed,
# and fails if any did not; a failed run's output is kept in
# build/steadiness/. build/ is the release build that test.sh --quick makes.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ $# -le 2 ] || usage_error
runs=${1:-3}
cpus=${2:-0,1}
[[ $runs =~ ^[1-9][0-9]*$ && $cpus =~ ^[0-9][0-9,-]*$ ]] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build=$root/build
if [ ! -x "$build/zendrith" ] || [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "steadiness.sh: no release build with its tests in $build: run scripts/test.sh --quick first" >&2
  exit 1
fi
command -v taskset >/dev/null || { echo "steadiness.sh: taskset is missing (Debian package util-linux)" >&2; exit 1; }
kept=$build/steadiness
rm -rf "$kept"
mkdir -p "$kept"
work=$(mktemp -d)
# Some tests drop to another user, who must pass it to their TMPDIR.
chmod 755 "$work"
pids=()
# A kill ends every run, each with its whole session, and waits for them.
stop() {
  trap '' INT TERM HUP
  local pid
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
trap 'rm -rf "$work"' EXIT

# Each run in a session of its own, away from the terminal, with a TMPDIR
# of its own; its output, then its status, in its own files.
start() { # name, command...
  local name=$1
  shift
  mkdir -m 1777 "$work/$name.tmp"
  # shellcheck disable=SC2016 # for the shell that runs it
  TMPDIR=$work/$name.tmp setsid taskset -c "$cpus" bash -c '"$@" >"$0.log" 2>&1; echo $? >"$0.status"' \
    "$work/$name" "$@" </dev/null &
  pids+=("$!")
}
for run in $(seq "$runs"); do
  start "quick-$run" ctest --test-dir "$build" -LE 'long|package' --output-on-failure --no-tests=error
  start "run-script-$run" bash "$root/tests/bats/run.sh" "$root/tests/bats/run-script.bats" \
    ZENDRITH_EXE="$build/zendrith"
done
echo "steadiness.sh: $runs runs of the quick suite and $runs of run-script.bats, all at once on processors $cpus"
started=$SECONDS
wait "${pids[@]}" || true
failed=0
for kind in quick run-script; do
  passed=0
  for run in $(seq "$runs"); do
    status=$(cat "$work/$kind-$run.status" 2>/dev/null || echo none)
    if [ "$status" = 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      cp "$work/$kind-$run.log" "$kept/"
      echo "$kind run $run failed (status $status): $kept/$kind-$run.log"
    fi
  done
  case $kind in quick) label="the quick suite" ;; *) label="run-script.bats" ;; esac
  echo "$label: $passed of $runs runs passed"
done
echo "steadiness.sh: $failed of $((2 * runs)) runs failed, in $((SECONDS - started)) s"
[ "$failed" -eq 0 ]
