#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/xvfb.sh's two waits end when they say: an Xvfb that never answers,
# and a viewer whose window never shows, each given up on after the seconds
# that the message then names, with the waits shortened through the
# environment; and the limits when none is set are the minute and the two
# minutes the scripts are written for.
# shellcheck disable=SC2016 # the scripts run after sourcing expand them
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

# A server that lives on and never writes its number; an xwininfo that never
# finds the window. Each records that it ran, and how often.
stand_in Xvfb "echo run >>'$work/xvfb-runs'; exec sleep 60"
stand_in xwininfo "echo run >>'$work/xwininfo-runs'
echo 'xwininfo: error: No window with name Zendrith exists!' >&2; exit 1"

# Runs what is given after sourcing xvfb.sh, with the stand-ins first on
# PATH; leaves what it said in $said, its status in $status and the seconds
# it took, to a tenth, in $took.
run_sourced() { # script
  local began
  began=$(date +%s%N)
  status=0
  said=$(PATH=$stand_ins:$PATH TMPDIR=$work bash -c '. "$0"; '"$1" \
    "$project/scripts/xvfb.sh" 2>&1) || status=$?
  took=$((($(date +%s%N) - began) / 100000000))
}

within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; } # value, least, most

# Two seconds: long enough to tell from a wait that ends at once, short
# enough for the quick loop. What a wait of none takes is added to the most
# allowed, so that a slow machine (qemu-user, say) does not count as waiting
# too long.
wait=2
ZENDRITH_XVFB_WAIT=0 run_sourced 'trap "kill \$xvfb_pid 2>/dev/null" EXIT; start_xvfb'
server_start=$took
ZENDRITH_WINDOW_WAIT=0 run_sourced 'DISPLAY=:99; sleep 60 & viewer=$!
  trap "kill $viewer" EXIT; zendrith_window $viewer'
window_start=$took
rm -f "$work/xvfb-runs"
ZENDRITH_XVFB_WAIT=$wait run_sourced 'trap "kill \$xvfb_pid 2>/dev/null" EXIT; start_xvfb'
check "a server that never answers, $wait s allowed: fails" [ "$status" -ne 0 ]
check "a server that never answers, $wait s allowed: says it waited $wait seconds" \
  [ "$said" = "Xvfb gave no display number within $wait seconds" ]
check "a server that never answers, $wait s allowed: waits that long, and no longer" \
  within "$took" $((wait * 10 - 10)) $((wait * 10 + 10 + server_start))

rm -f "$work/xwininfo-runs"
ZENDRITH_WINDOW_WAIT=$wait run_sourced 'DISPLAY=:99; sleep 60 & viewer=$!
  trap "kill $viewer" EXIT; zendrith_window $viewer'
check "a window that never shows, $wait s allowed: fails" [ "$status" -ne 0 ]
check "a window that never shows, $wait s allowed: says it waited $wait seconds" \
  [ "$said" = "no window titled Zendrith appeared on :99 within $wait seconds" ]
check "a window that never shows, $wait s allowed: waits that long, and no longer" \
  within "$took" $((wait * 10 - 10)) $((wait * 10 + 10 + window_start))
# A tenth of a second between lookups: looked for again and again, but in no
# busy loop.
lookups=$(wc -l <"$work/xwininfo-runs")
check "a window that never shows, $wait s allowed: looked for again, at most ten times a second" \
  within "$lookups" 3 $((wait * 12 + 2))
check "the wait started one server" [ "$(wc -l <"$work/xvfb-runs")" -eq 1 ]

# A window that shows late is still found, before the wait runs out.
stand_in xwininfo "[ -e '$work/shown' ] || { touch '$work/shown'; exit 1; }
echo 'xwininfo: Window id: 0x400007 \"Zendrith\"'"
ZENDRITH_WINDOW_WAIT=3 run_sourced 'DISPLAY=:99; sleep 60 & viewer=$!
  trap "kill $viewer" EXIT; zendrith_window $viewer'
check "a window that shows at the second look: found" [ "$status:$said" = 0:0x400007 ]

# With nothing set, the limits are a minute for the server and two for the
# window, as the scripts' callers expect on a slow machine.
run_sourced 'echo "$xvfb_wait $window_wait"'
check "the limits by default: 60 s for the server, 120 s for the window" [ "$said" = "60 120" ]

end_test xvfb.sh-waits
