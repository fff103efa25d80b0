#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs the whole test suite with CTest, twice: in the
# release build, made with GCC, then in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, made with Clang, so that both compilers build
# and pass the bit-for-bit tests. Between the two it runs the static checks.
# Every test process starts its own virtual X server (Xvfb, Mesa's software
# renderer), so no display is needed and tests run side by side.
#
#   test.sh          everything; the Debian package is also installed on this
#                    machine and removed again (root or sudo)
#   test.sh --quick  the release build and its suite, without the long runs
#                    (label long) and the package tests (label package)
#
# A failure ends with a line that names the step: installing, building,
# testing or the static checks, and which build. Where ZENDRITH_STEP_FILE is
# set, that step is also written there, for a caller to report.
set -euo pipefail

quick=
case "${1:-}" in
  "") ;;
  --quick) quick=yes ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
step=installing
failed() {
  local status=$?
  [ "$status" -eq 0 ] && return
  echo "test.sh: failed while $step (status $status)" >&2
  [ -z "${ZENDRITH_STEP_FILE:-}" ] || echo "$step" >"$ZENDRITH_STEP_FILE" || true
}
trap failed EXIT
"$root/scripts/install-deps.sh" test
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=$(nproc)

configure() { # build folder, C++ compiler, build type, then CMake options
  local build=$1 compiler=$2 type=$3
  shift 3
  # A folder configured with another compiler is configured afresh.
  local cached
  cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$cached" ] && [ "$(basename "$cached")" != "$compiler" ]; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  echo "== $type build with $compiler in $build $*"
  step="building ($type build with $compiler)"
  cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE="$type" \
    -DZENDRITH_WERROR=$werror -DZENDRITH_REQUIRE_TESTS=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
}

suite() { # build folder, then ctest options
  local build=$1
  shift
  step="testing (the build in $build)"
  # A suite that runs no test has not passed.
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --timeout 1500 "$@"
}

release="$root/build"
if [ -n "$quick" ]; then
  configure "$release" g++ Release -DZENDRITH_BENCH=ON
  suite "$release" -LE 'long|package'
  exit
fi
configure "$release" g++ Release -DZENDRITH_BENCH=ON -DZENDRITH_TEST_SYSTEM_INSTALL=ON
suite "$release"
step="running the static checks"
bash "$root/scripts/check-static.sh" "$release"
configure "$root/build-sanitize" clang++ RelWithDebInfo -DZENDRITH_SANITIZE=ON
suite "$root/build-sanitize"
