#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# frame_bench (FRAME_BENCH) as scripts/bench.sh runs it: a number of rounds
# it cannot use is refused with the usage, status 2, before any server
# starts; one round prints the baseline's check and a figure for every
# resolution and mode, whose ratio is the program's time over the baseline's,
# and the empty frame's time in the unit of theirs.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # An Xvfb that records that it was started, for the refusals.
  stand_in Xvfb "touch '$work/xvfb-started'; exit 1"
}

teardown() {
  helper_teardown
}

@test "rounds it cannot use: the usage on standard error, status 2, nothing else done" {
  local arguments
  for arguments in 0 -1 abc 3x 07 10001 99999999999999999999 "" "1 2" "--rounds=3"; do
    # shellcheck disable=SC2086 # "1 2" is two arguments
    run_script --apart "$FRAME_BENCH" ${arguments:-""}
    status_is 2
    [[ $stderr == "usage: frame_bench [ROUNDS]"* ]] || { echo "frame_bench $arguments: $stderr"; return 1; }
    equal "$output" ""
    [ ! -e "$work/xvfb-started" ] || { echo "frame_bench $arguments started a server"; return 1; }
  done
}

@test "--help: the usage, naming the limit and the default" {
  run_script "$FRAME_BENCH" --help
  status_is 0
  said "(1 to 10000, 7 by default)"
}

@test "one round: the baseline checked, a row for each resolution and mode whose ratio is program / baseline, the empty frame in the rows' unit" {
  command -v Xvfb >/dev/null || skip "Xvfb is missing (Debian package xvfb)"
  rm "$stand_ins/Xvfb"
  script_timeout=600 run_script --apart "$FRAME_BENCH" 1
  status_is 0
  equal "$stderr" ""
  equal "${lines[0]}" "the baseline issues the program's frame at M = 6 and 100, in both modes"
  equal "${lines[1]}" "frame times, median of 1 interleaved rounds; ratio = program / baseline"
  [[ ${lines[2]} =~ ^empty\ frame\ \(clear\ and\ swap\):\ [0-9]+\.[0-9]{3}\ ms$ ]] || { echo "${lines[2]}"; return 1; }
  local rows odd
  rows=$(printf '%s\n' "${lines[@]:4}")
  equal "$(awk '{print $1, $2}' <<<"$rows")" "$(printf '%s\n' '6 wireframe' '6 filled,' \
    '100 wireframe' '100 filled,' '1000 wireframe' '1000 filled,')"
  # With one round, the ratio is the two times' own, to the precision printed.
  # shellcheck disable=SC2016 # awk's fields
  odd=$(awk '{ p = $(NF - 2); b = $(NF - 1); r = $NF
    if (p <= 0 || b <= 0 || r <= 0) { print; next }
    e = 0.0005 / b + p * 0.0005 / (b * b) + 0.0005
    if (r - p / b > e || p / b - r > e) print }' <<<"$rows")
  equal "$odd" ""
  # The empty frame is in the rows' unit: the cheapest of the program's frames
  # is a clear and a swap too, with little drawn between them, so the two lie
  # within a few times of each other, where another power of ten is ten.
  local empty=${lines[2]#*: }
  # shellcheck disable=SC2016 # awk's fields
  awk -v empty="${empty% ms}" 'NR == 1 || $(NF - 2) < least { least = $(NF - 2) }
    END { exit !(empty <= 2.5 * least && empty >= least / 4) }' <<<"$rows" ||
    { echo "${lines[2]}"; echo "$rows"; return 1; }
  # A larger cap costs more.
  # shellcheck disable=SC2016 # awk's fields
  awk '$1 == 1000 && $2 == "wireframe" { big = $(NF - 2) } $1 == 6 && $2 == "wireframe" { small = $(NF - 2) }
    END { exit !(big > small) }' <<<"$rows" || { echo "$rows"; return 1; }
}
