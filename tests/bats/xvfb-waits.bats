#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/lib/xvfb.sh's two waits end when they say: an Xvfb that never answers,
# and a viewer whose window never shows, each given up on after the seconds
# that the message then names, with the waits shortened through the
# environment; and the limits when none is set are the minute and the two
# minutes the scripts are written for. Both are multiplied by the factor of
# ZENDRITH_WAIT_SCALE, which each test sets for what it measures, and which a
# malformed value stops before anything is started.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  export ZENDRITH_WAIT_SCALE=1
  # A server that lives on and never writes its number; an xwininfo that
  # never finds the window. Each records that it ran.
  stand_in Xvfb "echo run >>'$work/xvfb-runs'; exec sleep 60"
  stand_in xwininfo "echo run >>'$work/xwininfo-runs'
echo 'xwininfo: error: No window with name Zendrith exists!' >&2; exit 1"
}

teardown() {
  helper_teardown
}

# Runs the script given after sourcing xvfb.sh; leaves what it said in
# $output and its status in $status.
run_sourced() { # [NAME=VALUE...] script, the settings for the script alone
  local settings=()
  while [[ $1 == *=* && $# -gt 1 ]]; do settings+=("$1"); shift; done
  # shellcheck disable=SC2016 # the inner shell expands it
  run_script env "${settings[@]}" bash -c '. "$0"; '"$1" "$project/scripts/lib/xvfb.sh"
}
# shellcheck disable=SC2016 # the sourcing shell expands them
server='trap stop_xvfb EXIT; start_xvfb'
# shellcheck disable=SC2016
window='DISPLAY=:99; sleep 60 & viewer=$!; trap "kill $viewer" EXIT; zendrith_window $viewer'

# No test times a wait: that a wait lasts is shown by what it outlasts (a
# server that answers late, a window that shows at a later look), and that
# it ends by its message and status.

@test "a server that never answers: given up on after the seconds allowed, which the message names" {
  ZENDRITH_XVFB_WAIT=2 run_sourced "$server"
  status_is 1
  equal "$output" "Xvfb gave no display number within 2 s (2 s times ZENDRITH_WAIT_SCALE 1)"
  equal "$(wc -l <"$work/xvfb-runs")" 1
}

@test "a window that never shows: given up on after the seconds allowed, which the message names, looking again and again" {
  ZENDRITH_WINDOW_WAIT=2 run_sourced "$window"
  status_is 1
  equal "$output" "no window titled Zendrith appeared on :99 within 2 s (2 s times ZENDRITH_WAIT_SCALE 1)"
  # A tenth of a second between lookups: looked for again, but in no busy
  # loop, which would look thousands of times.
  local looks
  looks=$(wc -l <"$work/xwininfo-runs")
  [ "$looks" -ge 2 ] && [ "$looks" -le 26 ] || { echo "looked $looks times"; return 1; }
}

@test "a window that shows at the second look is found before the wait runs out" {
  stand_in xwininfo "[ -e '$work/shown' ] || { touch '$work/shown'; exit 1; }
echo 'xwininfo: Window id: 0x400007 \"Zendrith\"'"
  ZENDRITH_WINDOW_WAIT=3 run_sourced "$window"
  status_is 0
  equal "$output" 0x400007
}

@test "the limits by default: 60 s for the server, 120 s for the window" {
  # shellcheck disable=SC2016 # the sourcing shell expands them
  run_sourced 'echo "$xvfb_wait $window_wait"'
  equal "$output" "60 120"
}

@test "the factor lengthens both waits, which then say the limit and the factor" {
  # A server that answers after two seconds, and a window that shows five
  # to seven seconds after the first look: each outlasts the wait it is
  # given, and not that wait scaled, which leaves room for a run whose every
  # process starts slowly (an emulated one).
  stand_in Xvfb "sleep 2; echo 99; exec sleep 60"
  ZENDRITH_XVFB_WAIT=1 run_sourced "$server"
  status_is 1
  equal "$output" "Xvfb gave no display number within 1 s (1 s times ZENDRITH_WAIT_SCALE 1)"
  # shellcheck disable=SC2016 # the sourcing shell expands it
  ZENDRITH_WAIT_SCALE=5 ZENDRITH_XVFB_WAIT=1 run_sourced "$server"'; echo "$DISPLAY"'
  status_is 0
  equal "$output" :99
  stand_in xwininfo "[ -e '$work/first-look' ] || date +%s >'$work/first-look'
[ \$((\$(date +%s) - \$(cat '$work/first-look'))) -ge 6 ] || exit 1
echo 'xwininfo: Window id: 0x400007 \"Zendrith\"'"
  ZENDRITH_WAIT_SCALE=2.5 ZENDRITH_WINDOW_WAIT=0 run_sourced "$window"
  status_is 1
  equal "$output" "no window titled Zendrith appeared on :99 within 0 s (0 s times ZENDRITH_WAIT_SCALE 2.5)"
  rm -f "$work/first-look"
  ZENDRITH_WINDOW_WAIT=4 run_sourced "$window"
  status_is 1
  equal "$output" "no window titled Zendrith appeared on :99 within 4 s (4 s times ZENDRITH_WAIT_SCALE 1)"
  rm -f "$work/first-look"
  ZENDRITH_WAIT_SCALE=2.5 ZENDRITH_WINDOW_WAIT=4 run_sourced "$window"
  status_is 0
  equal "$output" 0x400007
}

@test "a factor that is no number above 0: refused by both waits, saying so, before anything runs, and by scaled_wait with status 2" {
  local scale
  for scale in 0 0.0 -1 abc 2x 1e3 . ' 2'; do
    run_sourced ZENDRITH_WAIT_SCALE="$scale" "$server"
    status_is 1
    equal "$output" "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0 (such as 1, 4 or 2.5)"
    run_sourced ZENDRITH_WAIT_SCALE="$scale" "$window"
    status_is 1
    equal "$output" "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0 (such as 1, 4 or 2.5)"
    # The wait itself fails with status 2, the scripts' status for a wrong
    # setting, and sets nothing.
    run_sourced ZENDRITH_WAIT_SCALE="$scale" "limit=unset; scaled_wait limit 60 2>/dev/null || echo \"status \$? \$limit\""
    equal "$output" "status 2 unset"
  done
  [ ! -e "$work/xvfb-runs" ] && [ ! -e "$work/xwininfo-runs" ]
}

@test "the factor's arithmetic: rounded up to whole seconds, unset or empty as 1" {
  local case
  while read -r case; do
    # shellcheck disable=SC2086 # scale, seconds and the limit, as words
    set -- $case
    run_sourced ZENDRITH_WAIT_SCALE="$1" "scaled_wait limit $2; echo \$limit"
    equal "$output" "$3"
  done <<'EOF2'
1 60 60
2.5 120 300
.5 3 2
0.01 60 1
1.2 1 2
0.1 1 1
4. 2 8
007 10 70
1.000001 1000000 1000001
EOF2
  local unset_scale
  for unset_scale in "unset ZENDRITH_WAIT_SCALE" "ZENDRITH_WAIT_SCALE="; do
    run_sourced "$unset_scale; scaled_wait limit 45; echo \$limit_said"
    equal "$output" "45 s (45 s times ZENDRITH_WAIT_SCALE 1)"
  done
}
