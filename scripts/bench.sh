#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: bench.sh [ROUNDS]
# Builds the frame benchmark in build-bench/ and runs it in its own virtual X
# server: the program's frame against a replay of the same calls, at cap
# resolutions M = 6, 100 and 1000, in wireframe and filled with back faces
# culled. ROUNDS is the number of interleaved rounds, 7 by default. Each
# figure shown is the median over the rounds; the ratio is the median of the
# rounds' own ratios (program / baseline), not the ratio of the two medians.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -le 1 && ${1:-7} =~ ^[1-9][0-9]*$ ]] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build="$root/build-bench"
# The build and the benchmark run away from the caller's terminal, and what
# they print loses its control characters.
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
"$root/scripts/install-deps.sh" bench
apart_shown cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZENDRITH_BENCH=ON >/dev/null
apart_shown cmake --build "$build" -j"$(nproc)" --target frame_bench >/dev/null
apart_shown "$build/bench/frame_bench" "${1:-7}"
