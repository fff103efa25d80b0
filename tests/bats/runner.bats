#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# tests/bats/run.sh, which runs each file of script tests as one CTest test:
# over small bats files of its own, where every test skips, where some do,
# where one fails, and where bats itself is missing.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
}

teardown() {
  helper_teardown
}

# A bats file of the tests given, each a name and a body, separated by "|".
bats_file() { # file, then the tests
  local file=$1 case
  shift
  for case; do
    printf '@test "%s" {\n  %s\n}\n' "${case%%|*}" "${case#*|}"
  done >"$work/$file"
}

@test "every test skips: status 77, each reason shown, and a last line that names them all" {
  bats_file all.bats "one|skip 'no lintian here'" "two|skip 'no valgrind here'"
  run_script bash "$project/tests/bats/run.sh" "$work/all.bats"
  status_is 77
  said "ok 1 one # skip no lintian here"
  said "ok 2 two # skip no valgrind here"
  equal "${lines[-1]}" "skipped: no lintian here; no valgrind here"
}

@test "some tests skip: status 0, and a last line that counts them and gives the reasons" {
  bats_file some.bats "one|skip 'no lintian here'" "two|true" "three|true"
  run_script bash "$project/tests/bats/run.sh" "$work/some.bats"
  status_is 0
  equal "${lines[-1]}" "1 of 3 tests skipped: no lintian here"
}

@test "none skips: status 0 and no line about skips" {
  bats_file none.bats "one|true"
  run_script bash "$project/tests/bats/run.sh" "$work/none.bats"
  status_is 0
  not_said "skipped"
}

@test "a test that fails fails the run, skips or not, with its message" {
  bats_file failing.bats "one|skip 'no lintian here'" "two|echo 'it broke'; false"
  run_script bash "$project/tests/bats/run.sh" "$work/failing.bats"
  status_is 1
  said "not ok 2 two"
  said "# it broke"
  not_said "skipped:"
}

@test "the settings given reach the tests' environment" {
  # shellcheck disable=SC2016 # the test's own body expands them
  bats_file settings.bats 'one|[ "$ZENDRITH_EXE" = /the/viewer ] && [ "$OTHER" = "a b" ]'
  run_script bash "$project/tests/bats/run.sh" "$work/settings.bats" ZENDRITH_EXE=/the/viewer "OTHER=a b"
  status_is 0
}

@test "bats missing: status 77, naming the package" {
  only_tools "$work/tools" bash mktemp sed grep rm
  run_script env PATH="$work/tools" bash "$project/tests/bats/run.sh" "$work/any.bats"
  status_is 77
  equal "$output" "skipped: bats is missing (Debian package bats)"
}

@test "not a bats file: the usage, status 2" {
  run_script --apart bash "$project/tests/bats/run.sh" "$work/file.sh"
  status_is 2
  equal "$stderr" "usage: run.sh FILE.bats [NAME=VALUE...]"
}
