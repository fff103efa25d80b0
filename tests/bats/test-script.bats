#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/test.sh as a user and CI run it, in a fixture project of its own
# with cmake, ctest, install-deps.sh and check-static.sh stood in for: each
# records its arguments, and fails with status FAIL_STATUS where its line
# matches the pattern FAIL_AT. Then with the real ctest and cmake: where no
# test runs, where GoogleTest is missing, and over a small CTest project of
# its own, whose tests that did not run the script lists at the end with
# their reasons, whether the suite passes or fails.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib"
  cp "$project/scripts/test.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/wait-scale.sh" "$project/scripts/lib/apart.sh" "$fixture/scripts/lib/"
  log=$work/log
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  local record='line="$(basename "$0") $*"
echo "$line" >>"'"$log"'"
# shellcheck disable=SC2254
case "$line" in ${FAIL_AT:-}) exit "${FAIL_STATUS:-1}" ;; esac'
  stand_in ctest "$record"
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake "$record"'
while [ $# -gt 0 ]; do
  case "$1" in
    -B) mkdir -p "$2/CMakeFiles"; build=$2; shift ;;
    -DCMAKE_CXX_COMPILER=*) compiler=${1#*=} ;;
  esac
  shift
done
[ -z "${build:-}" ] || echo "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/$compiler" >"$build/CMakeCache.txt"'
  for script in install-deps.sh check-static.sh; do
    cp "$stand_ins/ctest" "$fixture/scripts/$script"
  done
}

teardown() {
  helper_teardown
}

# The log with the fixture's path as ROOT.
calls() {
  sed "s|$fixture|ROOT|g" "$log"
}

@test "an unknown argument: the usage, status 2, and nothing is run" {
  run_script bash "$fixture/scripts/test.sh" --bogus
  status_is 2
  said "usage: "
  said "[--quick]"
  [ ! -e "$log" ]
}

@test "a wait factor that is no number: refused with status 2, saying why, and nothing is run" {
  run_script env ZENDRITH_WAIT_SCALE=fast bash "$fixture/scripts/test.sh" --quick
  status_is 2
  said 'ZENDRITH_WAIT_SCALE is "fast", not a number above 0'
  [ ! -e "$log" ]
}

@test "--quick: the release build, with its tests whatever the folder was configured with, and its suite, without the long runs, the package tests or anything else" {
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  run calls
  [ "${lines[0]}" = "install-deps.sh test" ]
  [[ "${lines[1]}" == "cmake -S ROOT -B ROOT/build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DZENDRITH_WERROR=OFF "*"-DBUILD_TESTING=ON -DZENDRITH_REQUIRE_TESTS=ON"*"-DZENDRITH_BENCH=ON"* ]]
  not_said ZENDRITH_TEST_SYSTEM_INSTALL
  [[ "${lines[2]}" == "cmake --build ROOT/build -j"[0-9]* ]]
  [[ "${lines[3]}" == "ctest --test-dir ROOT/build "*"--no-tests=error"*" -LE long|package" ]]
  # Each test that sets no limit of its own gets 25 minutes, scaled.
  local limit
  scaled_wait limit 1500
  [[ "${lines[3]}" == *" --timeout $limit "* ]] || { echo "${lines[3]}"; return 1; }
  [ "${#lines[@]}" -eq 4 ]
}

@test "run by a relative path under an exported CDPATH that also finds its folder: it builds and tests its own checkout" {
  # Where cd finds a folder through CDPATH it goes there, and prints it.
  mkdir -p "$work/elsewhere/project/scripts"
  cd "$work" || return
  run_script env CDPATH="$work/elsewhere:." bash project/scripts/test.sh --quick
  status_is 0
  said "== Release build with g++ in $fixture/build "
  run calls
  [ "${lines[0]}" = "install-deps.sh test" ]
  [[ "${lines[1]}" == "cmake -S ROOT -B ROOT/build "* ]]
  [[ "${lines[3]}" == "ctest --test-dir ROOT/build "* ]]
  [ ! -e "$work/elsewhere/project/build" ]
}

@test "everything: both builds and suites and the static checks, in order; CI's builds treat warnings as errors; the last line names every step passed, with the time" {
  CI=true run_script bash "$fixture/scripts/test.sh"
  status_is 0
  [[ ${lines[${#lines[@]} - 1]} =~ ^"test.sh: every step passed (installing, the Release build with g++, the suite in $fixture/build, the static checks, the RelWithDebInfo build with clang++, the suite in $fixture/build-sanitize) in "[0-9]+" min "[0-9]+" s"$ ]] ||
    { echo "last line: ${lines[${#lines[@]} - 1]}"; return 1; }
  run calls
  [ "${lines[0]}" = "install-deps.sh test" ]
  [[ "${lines[1]}" == "cmake -S ROOT -B ROOT/build -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release -DZENDRITH_WERROR=ON "*"-DZENDRITH_REQUIRE_TESTS=ON"*"-DZENDRITH_BENCH=ON"* ]]
  [[ "${lines[2]}" == "cmake --build ROOT/build "* ]]
  # The whole suite: no label left out.
  [[ "${lines[3]}" == "ctest --test-dir ROOT/build "*"--no-tests=error"* ]]
  [[ "${lines[3]}" != *"-LE"* ]]
  [ "${lines[4]}" = "check-static.sh ROOT/build" ]
  [[ "${lines[5]}" == "cmake -S ROOT -B ROOT/build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENDRITH_WERROR=ON "*"-DZENDRITH_REQUIRE_TESTS=ON"*"-DZENDRITH_SANITIZE=ON"* ]]
  [[ "${lines[6]}" == "cmake --build ROOT/build-sanitize "* ]]
  [[ "${lines[7]}" == "ctest --test-dir ROOT/build-sanitize "*"--no-tests=error"* ]]
  [ "${#lines[@]}" -eq 8 ]
}

@test "a failing step ends the run with its status and a line that names it, also in ZENDRITH_STEP_FILE" {
  # The step's line pattern, then what test.sh calls the step.
  local cases=(
    "install-deps.sh*|installing"
    "cmake -S * -B */build *|building (Release build with g++)"
    "cmake --build */build *|building (Release build with g++)"
    "ctest --test-dir */build *|testing (the build in $fixture/build)"
    "check-static.sh*|running the static checks"
    "cmake -S * -B */build-sanitize *|building (RelWithDebInfo build with clang++)"
    "ctest --test-dir */build-sanitize *|testing (the build in $fixture/build-sanitize)"
  )
  local case step
  for case in "${cases[@]}"; do
    step=${case#*|}
    # A step file of an earlier run's is written over.
    rm -f "$log"
    echo "an earlier run's step" >"$work/step"
    FAIL_AT=${case%%|*} FAIL_STATUS=7 ZENDRITH_STEP_FILE=$work/step \
      run_script --apart bash "$fixture/scripts/test.sh"
    status_is 7
    not_said "every step passed"
    # On standard error, where a failure is looked for.
    [ "$(tail -n 1 <<<"$stderr")" = "test.sh: failed while $step (status 7)" ] ||
      { echo "for $step, the last line on standard error: $(tail -n 1 <<<"$stderr")"; return 1; }
    [ "$(cat "$work/step")" = "$step" ]
    # Nothing after the failing step.
    local last
    last=$(tail -n 1 "$log")
    # shellcheck disable=SC2053
    [[ "$last" == ${case%%|*} ]] || { echo "for $step, called after it: $last"; return 1; }
  done
}

@test "the builds, the suites and the checks run in sessions of their own, reading nothing, their control characters taken out; install-deps.sh keeps the terminal" {
  terminal_probe install-deps.sh 'exit 0'
  mv "$stand_ins/install-deps.sh" "$fixture/scripts/"
  terminal_probe check-static.sh
  mv "$stand_ins/check-static.sh" "$fixture/scripts/"
  terminal_probe ctest
  terminal_probe cmake
  run_on_terminal bash "$fixture/scripts/test.sh"
  status_is 0
  equal "$(sed -e "s|$fixture|ROOT|g" -e 's|/dev/pts/[0-9]*|a terminal|' "$work/probes")" "install-deps.sh test tty yes, input a terminal
cmake -S tty no, input /dev/null
cmake --build tty no, input /dev/null
ctest --test-dir tty no, input /dev/null
check-static.sh ROOT/build tty no, input /dev/null
cmake -S tty no, input /dev/null
cmake --build tty no, input /dev/null
ctest --test-dir tty no, input /dev/null"
  no_control_characters
  said "out]0;title"
}

@test "a run that passes writes no step file and says no failure; --quick's last line names its steps" {
  ZENDRITH_STEP_FILE=$work/step run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  not_said "failed while"
  [[ ${lines[${#lines[@]} - 1]} =~ ^"test.sh: every step passed (installing, the Release build with g++, the suite in $fixture/build) in "[0-9]+" min "[0-9]+" s"$ ]] ||
    { echo "last line: ${lines[${#lines[@]} - 1]}"; return 1; }
  [ ! -e "$work/step" ]
}

@test "a build folder made with another compiler is configured afresh; one made with the same is kept" {
  mkdir -p "$fixture/build/CMakeFiles" "$fixture/build-other/CMakeFiles"
  echo "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/clang++" >"$fixture/build/CMakeCache.txt"
  touch "$fixture/build/CMakeFiles/made-by-clang"
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  [ ! -e "$fixture/build/CMakeFiles/made-by-clang" ]
  touch "$fixture/build/CMakeFiles/made-by-gcc"
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  [ -e "$fixture/build/CMakeFiles/made-by-gcc" ]
}

@test "the real ctest: a suite that runs no test fails the run" {
  command -v ctest >/dev/null || skip "ctest is missing (Debian package cmake)"
  local real
  real=$(command -v ctest)
  # A build folder of no tests, as a build that left them out makes.
  stand_in ctest 'exec '"$real"' "$@"'
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake 'while [ $# -gt 0 ]; do
  [ "$1" != -B ] || { mkdir -p "$2"; printf "# no tests\n" >"$2/CTestTestfile.cmake"; }
  shift
done'
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 8
  said "No tests were found"
  [ "${lines[-1]}" = "test.sh: failed while testing (the build in $fixture/build) (status 8)" ]
}

@test "the real cmake: without GoogleTest the run fails at configure, saying so" {
  command -v cmake >/dev/null || skip "cmake is missing (Debian package cmake)"
  local real
  real=$(command -v cmake)
  copy_project "$fixture"
  for script in install-deps.sh check-static.sh; do
    cp "$stand_ins/ctest" "$fixture/scripts/$script"
  done
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake 'case "$1" in -S) exec '"$real"' "$@" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ;; esac
exit 99'
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 1
  said "GoogleTest was not found, so the tests cannot be built"
  [ "${lines[-1]}" = "test.sh: failed while building (Release build with g++) (status 1)" ]
  equal "$(grep '^ctest' "$log" || true)" ""
}

# A small CTest project configured in the fixture's build folder, for the
# real ctest to run: a test that passes, one that skips with status 77, one
# that skips as GoogleTest does, one disabled, and one that fails where
# FIXTURE_FAIL is set. cmake is then stood in for by one that does nothing.
ctest_fixture() {
  if ! command -v cmake >/dev/null || ! command -v ctest >/dev/null; then
    skip "cmake is missing (Debian package cmake)"
  fi
  local suite=$work/suite
  mkdir -p "$suite"
  cat >"$suite/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(fixture NONE)
enable_testing()
add_test(NAME Passes COMMAND sh -c "echo fine")
add_test(NAME SkipsWithStatus77 COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/skip.sh)
add_test(NAME SkipsAsGoogleTestDoes COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/gtest-skip.sh)
add_test(NAME FailsWhenAsked COMMAND sh -c "[ -z \"$FIXTURE_FAIL\" ]")
add_test(NAME SaysNotRun COMMAND sh -c "echo 'not run: no display here'; exit 77")
set_tests_properties(SkipsWithStatus77 SaysNotRun PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(SkipsAsGoogleTestDoes PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME IsDisabled COMMAND sh -c "echo ran")
set_tests_properties(IsDisabled PROPERTIES DISABLED TRUE)
CMAKE
  # Its reason holds a C1 control, a CSI, as UTF-8: the list shows it
  # without, as it does every control.
  printf '%s\n' 'echo "checking for lintian"' \
    "printf 'skipped: lintian is missing\\302\\233 (Debian package lintian)\\n'" 'exit 77' >"$suite/skip.sh"
  cat >"$suite/gtest-skip.sh" <<'SH'
printf '%s\n' '[ RUN      ] Endurance.Memcheck' 'endurance_test.cpp:197: Skipped' \
  'valgrind cannot run here (status 1): <none> & "more"' '' \
  '[  SKIPPED ] Endurance.Memcheck (0 ms)'
SH
  cmake -S "$suite" -B "$fixture/build" >/dev/null
  rm "$stand_ins/ctest"
  stand_in cmake 'exit 0'
  # The tools contained whatever this machine allows, so that the closing
  # lines are the same everywhere: a fresh root's chroot gives no namespace.
  # The command runs as a child, as unshare --fork's does.
  # shellcheck disable=SC2016 # the stand-in's own
  stand_in unshare 'while [ "$1" != -- ]; do shift; done; shift; "$@"'
  not_run="Skipped: IsDisabled: Disabled
Skipped: SaysNotRun: no display here
Skipped: SkipsAsGoogleTestDoes: valgrind cannot run here (status 1): <none> & \"more\"
Skipped: SkipsWithStatus77: lintian is missing (Debian package lintian)"
}

@test "a passing suite ends by listing the tests that did not run, each with its reason, then that every step passed" {
  ctest_fixture
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  # A heading that names the build, then the tests not run.
  equal "${lines[-6]}" "== Tests that did not run in $fixture/build"
  equal "$(printf '%s\n' "${lines[@]: -5:4}" | sort)" "$not_run"
  [[ ${lines[-1]} == "test.sh: every step passed ("* ]] || { echo "${lines[-1]}"; return 1; }
  not_said "Skipped: Passes"
  empty_folder "$tmp"
  # Where no pid namespace can be made, the closing lines say so, once.
  stand_in unshare 'exit 1'
  run_script bash "$fixture/scripts/test.sh" --quick
  status_is 0
  [[ ${lines[-2]} == "test.sh: no pid namespace for the tools here (unshare --"*" is refused): each ran in a session of its own alone" ]] ||
    { echo "the line before the last: ${lines[-2]}"; return 1; }
  equal "$(grep -c "no pid namespace" <<<"$output")" 1
  empty_folder "$tmp"
}

@test "a failing suite lists the tests that did not run all the same, then the step that failed" {
  ctest_fixture
  FIXTURE_FAIL=yes run_script bash "$fixture/scripts/test.sh" --quick
  status_is_not 0
  equal "$(printf '%s\n' "${lines[@]: -5:4}" | sort)" "$not_run"
  equal "${lines[-1]}" "test.sh: failed while testing (the build in $fixture/build) (status 8)"
  empty_folder "$tmp"
}

@test "the README's install, in a checkout where test.sh has configured build/ to require the tests: it configures, in a folder of its own" {
  command -v cmake >/dev/null || skip "cmake is missing (Debian package cmake)"
  local real line
  real=$(command -v cmake)
  copy_project "$fixture"
  for script in install-deps.sh check-static.sh; do
    cp "$stand_ins/ctest" "$fixture/scripts/$script"
  done
  # test.sh's configure, for real; its build is not needed here.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in cmake 'case "$1" in -S) exec '"$real"' "$@" ;; esac
exit 0'
  run_script bash "$fixture/scripts/test.sh" --quick
  [ "$status" -eq 0 ] || [[ $output != *"GoogleTest was not found"* ]] || skip "GoogleTest is missing (Debian package libgtest-dev)"
  status_is 0
  grep -qx 'ZENDRITH_REQUIRE_TESTS:BOOL=ON' "$fixture/build/CMakeCache.txt"
  # The README's configure, as it gives it, without the build after it.
  line=$(sed -n 's/^    \(cmake -S \. -B [^ ]* -DBUILD_TESTING=OFF\) && cmake --build .*/\1/p' "$project/README.md")
  [ -n "$line" ] || { echo "the README gives no configure for its install"; return 1; }
  cd "$fixture" || return
  # shellcheck disable=SC2086 # the README's words
  run_script env PATH="${PATH#"$stand_ins:"}" $line
  status_is 0
  not_said "ZENDRITH_REQUIRE_TESTS"
  [[ $line != *" -B build "* ]] || { echo "the install shares the tests' build/: $line"; return 1; }
}
