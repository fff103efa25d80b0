#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test.sh --quick ends by listing the tests that did not run, each
# with the reason it gave, whether the suite passes or fails. The script
# runs from a copy of itself with its install step and cmake stood in for,
# over a small CTest project of its own in the copy's build folder, run by
# the real ctest: a test that passes, one that skips with status 77, one
# that skips as GoogleTest does, and one that fails where FIXTURE_FAIL is
# set.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
{ command -v cmake && command -v ctest; } >/dev/null ||
  { echo "skipped: cmake is missing (Debian package cmake)"; exit 77; }
. "$project/tests/script-testing.sh"

copy=$work/project
fixture=$work/fixture
mkdir -p "$copy/scripts" "$fixture"
cp "$project/scripts/test.sh" "$copy/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$copy/scripts/install-deps.sh"
chmod 755 "$copy/scripts/install-deps.sh"
cat >"$fixture/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(fixture NONE)
enable_testing()
add_test(NAME Passes COMMAND sh -c "echo fine")
add_test(NAME SkipsWithStatus77 COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/skip.sh)
add_test(NAME SkipsAsGoogleTestDoes COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/gtest-skip.sh)
add_test(NAME FailsWhenAsked COMMAND sh -c "[ -z \"$FIXTURE_FAIL\" ]")
set_tests_properties(SkipsWithStatus77 PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(SkipsAsGoogleTestDoes PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
EOF
printf '%s\n' 'echo "checking for lintian"' \
  'echo "skipped: lintian is missing (Debian package lintian)"' 'exit 77' >"$fixture/skip.sh"
cat >"$fixture/gtest-skip.sh" <<'EOF'
printf '%s\n' '[ RUN      ] Endurance.Memcheck' 'endurance_test.cpp:197: Skipped' \
  'valgrind cannot run here (status 1): <none> & "more"' '' \
  '[  SKIPPED ] Endurance.Memcheck (0 ms)'
EOF
cmake -S "$fixture" -B "$copy/build" >/dev/null
stand_in cmake 'exit 0'
expected="Skipped: SkipsAsGoogleTestDoes: valgrind cannot run here (status 1): <none> & \"more\"
Skipped: SkipsWithStatus77: lintian is missing (Debian package lintian)"

# Runs test.sh --quick; leaves what it said, both streams in order, in $said,
# and its status in $status.
run_quick() {
  status=0
  PATH="$stand_ins:$PATH" TMPDIR="$work/tmp" bash "$copy/scripts/test.sh" --quick \
    >"$work/said" 2>&1 </dev/null || status=$?
  said=$(cat "$work/said")
}
mkdir "$work/tmp"

run_quick
check "a passing suite: passes" [ "$status" -eq 0 ]
check "a passing suite: ends with a heading that names the build" \
  [ "$(tail -n 3 <<<"$said" | head -n 1)" = "== Tests that did not run in $copy/build" ]
check "a passing suite: and the tests not run, with their reasons" \
  [ "$(tail -n 2 <<<"$said" | sort)" = "$expected" ]
check "a passing suite: lists no test that ran" lacks "$said" 'Skipped: Passes'

FIXTURE_FAIL=yes run_quick
check "a failing suite: fails" [ "$status" -ne 0 ]
check "a failing suite: lists the tests not run all the same" \
  [ "$(tail -n 3 <<<"$said" | head -n 2 | sort)" = "$expected" ]
check "a failing suite: ends with the step that failed" \
  [ "$(tail -n 1 <<<"$said")" = "test.sh: failed while testing (the build in $copy/build) (status 8)" ]
check "leaves nothing in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]

end_test "test.sh's list of tests not run"
