#!/usr/bin/env bash
# Builds everything and runs the whole test suite with CTest. Every test
# process starts its own virtual X server (Xvfb, Mesa's software renderer), so
# no display is needed and tests can run side by side.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/install-deps.sh" test
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENDRITH_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
