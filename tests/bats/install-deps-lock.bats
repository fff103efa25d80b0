#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh's wait for the package manager's lock ends when it
# says: with the lock held throughout and the wait shortened through
# ZENDRITH_LOCK_WAIT, and scaled by ZENDRITH_WAIT_SCALE, it gives up after
# those seconds, naming them, having tried again every two seconds; a wait or
# a scale that is no number is refused. The package manager is stood in for;
# nothing is installed.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # xvfb is missing; apt-get always finds the lock held, and records each try.
  # shellcheck disable=SC2016 # the stand-ins expand them
  stand_in dpkg-query 'for package; do :; done
[ "$package" = xvfb ] && printf "deinstall ok config-files" || printf "install ok installed"'
  # shellcheck disable=SC2016
  stand_in apt-cache 'printf "%s:\n  Candidate: 1.0\n" "$2"'
  stand_in apt-get "echo \"\$*\" >>'$work/tries'
echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 912 (python3)' >&2
exit 100"
  # shellcheck disable=SC2016
  # As a user, through a sudo that may run anything without a password.
  stand_in sudo '[ "$1" != -n ] || shift
exec "$@"'
}

teardown() {
  helper_teardown
}

# Runs the script for the run packages with the lock wait given; leaves
# apt-get's tries in $tries.
run_waiting() { # seconds, as ZENDRITH_LOCK_WAIT
  : >"$work/tries"
  ZENDRITH_LOCK_WAIT=$1 run_script bash "$project/scripts/install-deps.sh" run
  tries=$(wc -l <"$work/tries")
}

@test "a lock held throughout: waits the seconds it says, said once, tries every two seconds, then gives up showing apt's words" {
  # The tries counted are those of four seconds as they stand.
  ZENDRITH_WAIT_SCALE=1 run_waiting 0
  status_is 1
  equal "$tries" 1
  said "Gave up after 0 s (0 s times ZENDRITH_WAIT_SCALE 1)"
  ZENDRITH_WAIT_SCALE=1 run_waiting 4
  status_is 1
  equal "$(grep -c '^Waiting for' <<<"$output")" 1
  said "Waiting for the package manager's lock, held by process 912 (python3), to install packages for up to 4 s (4 s times ZENDRITH_WAIT_SCALE 1)"
  said "Gave up after 4 s (4 s times ZENDRITH_WAIT_SCALE 1): the package manager is still busy."
  said "E: Could not get lock"
  # Tried again after the pause, two seconds apart: four seconds hold three
  # tries at the most however fast each one is, as the clock ends the wait,
  # not a count.
  [ "$tries" -ge 2 ] && [ "$tries" -le 3 ] || { echo "tried $tries times"; return 1; }
  equal "$(sort -u "$work/tries")" "update -qq"
  empty_folder "$tmp"
}

@test "a wait that is no number of seconds: refused with status 2, saying why, asking apt-get nothing" {
  local wait
  for wait in ten -1 5s; do
    run_waiting "$wait"
    status_is 2
    said "ZENDRITH_LOCK_WAIT is $wait, not a number of seconds"
    equal "$tries" 0
  done
}

@test "ZENDRITH_WAIT_SCALE stretches the wait, and its messages name both figures; a scale that is no positive number is refused" {
  local marked=("${script_env[@]}")
  script_env=("${marked[@]}" ZENDRITH_WAIT_SCALE=0.5)
  # Long enough that the first try, however slow a run's processes start
  # (an emulated one), leaves time to wait, and say so.
  run_waiting 8
  status_is 1
  said "for up to 4 s (8 s times ZENDRITH_WAIT_SCALE 0.5)"
  said "Gave up after 4 s (8 s times ZENDRITH_WAIT_SCALE 0.5): the package manager is still busy."
  local scale
  for scale in 0 0.0 -1 two 1e3; do
    script_env=("${marked[@]}" "ZENDRITH_WAIT_SCALE=$scale")
    run_waiting 2
    status_is 2
    said "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0 (such as 1, 4 or 2.5)"
    equal "$tries" 0
  done
}
