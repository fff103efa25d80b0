#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# frame_bench as scripts/bench.sh runs it: a number of rounds it cannot use
# is refused with the usage, status 2, before any server starts; one round
# prints the baseline's check and a figure for every resolution and mode,
# whose ratio is the program's time over the baseline's.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"
bench=$1
export MESA_SHADER_CACHE_DISABLE=true

# An Xvfb that records that it was started, for the refusals.
stand_in Xvfb "touch '$work/xvfb-started'; exit 1"
for arguments in 0 -1 abc 3x 07 10001 99999999999999999999 "" "1 2" "--rounds=3"; do
  status=0
  # shellcheck disable=SC2086 # "1 2" is two arguments
  PATH=$stand_ins:$PATH "$bench" ${arguments:-""} >"$work/out" 2>"$work/err" || status=$?
  said=$(cat "$work/out" "$work/err")
  check "frame_bench $arguments: status 2" [ "$status" -eq 2 ]
  check "frame_bench $arguments: the usage on standard error" \
    grep -q '^usage: frame_bench \[ROUNDS\]' "$work/err"
  check "frame_bench $arguments: nothing on standard output" [ ! -s "$work/out" ]
  check "frame_bench $arguments: no server started" [ ! -e "$work/xvfb-started" ]
done
said=$(PATH=$stand_ins:$PATH "$bench" --help 2>&1) || true
check "frame_bench --help: the usage, naming the limit" contains "$said" '(1 to 10000, 7 by default)'

if ! command -v Xvfb >/dev/null; then
  echo "skipped: a round of frame_bench, as Xvfb is missing (Debian package xvfb)"
  end_test frame_bench
  exit 77
fi
status=0
"$bench" 1 >"$work/out" 2>"$work/err" || status=$?
said=$(cat "$work/out" "$work/err")
check "one round: status 0" [ "$status" -eq 0 ]
check "one round: nothing on standard error" [ ! -s "$work/err" ]
out=$(cat "$work/out")
check "one round: the baseline checked" \
  contains "$out" "^the baseline issues the program's frame at M = 6 and 100, in both modes$"
check "one round: says it is one" contains "$out" '^frame times, median of 1 interleaved rounds'
check "one round: the empty frame's time" \
  contains "$out" '^empty frame (clear and swap): [0-9]*\.[0-9]\{3\} ms$'
rows=$(awk 'NR > 4' <<<"$out")
check "one round: a row for each resolution and mode, in order" \
  [ "$(awk '{print $1, $2}' <<<"$rows")" = "$(printf '%s\n' '6 wireframe' '6 filled,' \
  '100 wireframe' '100 filled,' '1000 wireframe' '1000 filled,')" ]
# With one round, the ratio is the two times' own, to the precision printed.
odd=$(awk '{ p = $(NF - 2); b = $(NF - 1); r = $NF
  if (p <= 0 || b <= 0 || r <= 0) { print; next }
  e = 0.0005 / b + p * 0.0005 / (b * b) + 0.0005
  if (r - p / b > e || p / b - r > e) print }' <<<"$rows")
check "one round: times above zero, and each ratio is program / baseline" [ -z "$odd" ]
# shellcheck disable=SC2016 # awk's fields
check "one round: a larger cap costs more" \
  awk '$1 == 1000 && $2 == "wireframe" { big = $(NF - 2) } $1 == 6 && $2 == "wireframe" { small = $(NF - 2) }
    END { exit !(big > small) }' <<<"$rows"

end_test frame_bench
