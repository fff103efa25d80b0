#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the frame benchmark in its own virtual X server: the
# program's frame against a replay of the same calls, at M = 6, 100 and 1000,
# in wireframe and filled with back faces culled. The argument is the number
# of interleaved rounds (7 by default).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
"$root/scripts/install-deps.sh" bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZENDRITH_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target frame_bench >/dev/null
"$build/bench/frame_bench" "${1:-7}"
