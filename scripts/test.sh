#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: test.sh [--quick]
# Installs what is missing, builds everything and runs the test suite with
# CTest: in the release build (build/), made with GCC; then the static
# checks; then in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/), made with Clang, so that both compilers build the viewer
# and pass the bit-for-bit tests. The sanitized build's suite has no package
# tests (those of what a user's own build makes), and memcheck
# skips there. Each test that needs an X server starts
# a virtual one of its own (Xvfb, with Mesa's software renderer), so no
# display is needed and tests run side by side.
#
#   test.sh          everything
#   test.sh --quick  the release build and its suite, without the long runs
#                    (label long) and the package tests (label package)
#
# It ends by listing each test that did not run, and why, one line each:
# "Skipped: NAME: reason". A failure ends with a line that names the step:
# installing, building, testing or the static checks, and which build; a
# run that passes ends with one line that names every step it passed, and
# the time it took. Where
# ZENDRITH_STEP_FILE is set, that step is also written there, for a caller to
# report.
set -euo pipefail
# The opening comment is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac

case "$#:${1:-}" in 0:) quick= ;; 1:--quick) quick=yes ;; *) usage_error ;; esac
root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
# The builds, suites and checks run apart; install-deps.sh keeps the
# terminal, for sudo's password.
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
# CTest's limit on each test that sets none of its own, scaled.
# shellcheck source=scripts/lib/wait-scale.sh
. "$root/scripts/lib/wait-scale.sh"
test_limit=
scaled_wait test_limit 1500 || exit 2
step=installing
passed=()
skipped=$(mktemp)
finish() {
  local status=$?
  printable <"$skipped"
  rm -f "$skipped"
  [ -z "$apart_uncontained" ] || echo "test.sh: $apart_uncontained"
  if [ "$status" -eq 0 ]; then
    local list
    printf -v list '%s, ' "${passed[@]}"
    echo "test.sh: every step passed (${list%, }) in $((SECONDS / 60)) min $((SECONDS % 60)) s"
    return
  fi
  echo "test.sh: failed while $step (status $status)" >&2
  [ -z "${ZENDRITH_STEP_FILE:-}" ] || echo "$step" >"$ZENDRITH_STEP_FILE" || true
}
trap finish EXIT
"$root/scripts/install-deps.sh" test
passed+=(installing)
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=$(nproc)

configure() { # build folder, C++ compiler, build type, then CMake options
  local build=$1 compiler=$2 type=$3 cached
  shift 3
  # Another compiler's folder is configured afresh.
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  [ -z "$cached" ] || [ "$(basename "$cached")" = "$compiler" ] || rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  echo "== $type build with $compiler in $build $*"
  step="building ($type build with $compiler)"
  apart_shown cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE="$type" \
    -DZENDRITH_WERROR=$werror -DBUILD_TESTING=ON -DZENDRITH_REQUIRE_TESTS=ON "$@" >/dev/null
  apart_shown cmake --build "$build" -j"$jobs"
  passed+=("the $type build with $compiler")
}

# The tests of a ctest JUnit report that did not run, one line each,
# "Skipped: NAME: reason". The reason is what the test said: a GoogleTest
# skip's message, else the last line of its output (less a "skipped: " or
# "not run: " of its own), else ctest's word for it.
not_run() { # JUnit file
  awk '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&#10;/, " ", s); gsub(/&amp;/, "\\&", s)
      return s
    }
    function attribute(line, key) {
      if (!match(line, " " key "=\"[^\"]*\"")) return ""
      return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
    }
    function take(line) {
      if (gtest == 1 && line ~ /^\[/) gtest = 2
      if (gtest == 1 && line != "") said = said (said == "" ? "" : " ") line
      if (gtest == 0 && line ~ /: Skipped$/) { gtest = 1; said = "" }
      if (gtest == 0 && line != "") said = line
    }
    function report() {
      reason = said != "" ? said : message
      sub(/^(skipped|not run): /, "", reason)
      print "Skipped: " unescape(name) ": " unescape(reason)
      notrun = 0
    }
    /<testcase / {
      name = attribute($0, "name"); status = attribute($0, "status")
      notrun = status == "notrun" || status == "disabled"
      message = said = ""; gtest = output = 0
      if (notrun && /\/>[ \t]*$/) report()
      next
    }
    notrun && /<skipped / { message = attribute($0, "message") }
    notrun && /<system-out>/ { output = 1; sub(/.*<system-out>/, "") }
    notrun && output {
      line = $0
      if (sub(/<\/system-out>.*/, "", line)) output = 0
      take(line)
      next
    }
    notrun && /<\/testcase>/ { report() }
  ' "$1"
}

suite() { # build folder, then ctest options
  local build=$1 status=0
  shift
  step="testing (the build in $build)"
  rm -f "$build/Testing/junit.xml"
  # A suite that runs no test has not passed.
  apart_shown ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --timeout "$test_limit" \
    --output-junit "$build/Testing/junit.xml" "$@" || status=$?
  if [ -s "$build/Testing/junit.xml" ]; then
    local said
    said=$(not_run "$build/Testing/junit.xml")
    [ -z "$said" ] || printf '== Tests that did not run in %s\n%s\n' "$build" "$said" >>"$skipped"
  fi
  [ "$status" -ne 0 ] || passed+=("the suite in $build")
  return "$status"
}

release="$root/build"
configure "$release" g++ Release -DZENDRITH_BENCH=ON
if [ -n "$quick" ]; then suite "$release" -LE 'long|package'; exit; fi
suite "$release"
step="running the static checks"
apart_shown bash "$root/scripts/check-static.sh" "$release"
passed+=("the static checks")
configure "$root/build-sanitize" clang++ RelWithDebInfo -DZENDRITH_SANITIZE=ON
suite "$root/build-sanitize"
