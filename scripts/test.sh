#!/usr/bin/env bash
# Builds everything and runs the whole test suite with CTest, twice: in the
# release build, then in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Between the two it runs the static checks. Every test process starts its own virtual X
# server (Xvfb, Mesa's software renderer), so no display is needed and tests
# run side by side.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" test
werror=OFF
[ "${CI:-}" = true ] && werror=ON

suite() { # build folder, build type, then CMake options
  local build="$root/$1" type=$2
  shift 2
  echo "== $type build in $build $*"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="$type" -DZENDRITH_WERROR=$werror "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)"
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 1500
}

suite build Release -DZENDRITH_BENCH=ON
bash "$root/scripts/check-static.sh" "$root/build"
suite build-sanitize RelWithDebInfo -DZENDRITH_SANITIZE=ON
