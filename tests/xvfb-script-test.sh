#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/xvfb.sh, as the scripts that source it use it: start_xvfb with
# Xvfb stood in for (one that dies, one that starts late, none at all) and
# with the real one, and zendrith_window with xwininfo stood in for.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"
export MESA_SHADER_CACHE_DISABLE=true

# Runs start_xvfb in a subshell with PATH and TMPDIR its own; leaves what it
# said in $said, its status in $status, the milliseconds it took in $took, the
# DISPLAY it exported in $display, and what it left in TMPDIR in $left.
try_start() { # PATH
  local tmp=$work/tmp began
  mkdir -p "$tmp"
  began=$(date +%s%N)
  status=0
  said=$(PATH=$1 TMPDIR=$tmp bash -c '. "$0"; trap "kill \$xvfb_pid 2>/dev/null" EXIT
    start_xvfb || exit; echo "DISPLAY=$DISPLAY"' \
    "$project/scripts/xvfb.sh" 2>&1) || status=$?
  took=$((($(date +%s%N) - began) / 1000000))
  display=$(sed -n 's/^DISPLAY=//p' <<<"$said")
  left=$(ls -A "$tmp")
}

# An Xvfb that writes its display number after the seconds given, recording
# its arguments; and one that ends at once.
# shellcheck disable=SC2016 # the stand-in's own script expands them
stand_in Xvfb 'echo "$*" >"'"$work"'/xvfb-arguments"
sleep "${XVFB_DELAY:-0}"
[ -z "${XVFB_DIES:-}" ] || exit 1
echo 99
exec sleep 30'
stand_in xwininfo 'echo "xwininfo: Window id: 0x400007 \"Zendrith\""'

try_start "$stand_ins:$PATH"
check "a server that starts: DISPLAY is its number" [ "$display" = :99 ]
check "a server that starts: no file left" [ -z "$left" ]
arguments=$(cat "$work/xvfb-arguments")
check "the server keeps going as clients come and go (-noreset)" contains "$arguments" '-noreset'
check "the server reports its number and listens on no TCP port" \
  contains "$arguments" '-displayfd 1 .*-nolisten tcp'

XVFB_DELAY=3 try_start "$stand_ins:$PATH"
check "a server that takes 3 s to start is waited for" [ "$display" = :99 ]

XVFB_DIES=yes try_start "$stand_ins:$PATH"
check "a server that dies: start_xvfb fails" [ "$status" -ne 0 ]
check "a server that dies: says so" contains "$said" 'Xvfb gave no display number'
check "a server that dies: fails at once, not after the minute's wait" \
  [ "$took" -lt 10000 ]
check "a server that dies: no file left" [ -z "$left" ]

# Without Xvfb, or without xwininfo: the package that brings it is named.
for missing in Xvfb:xvfb xwininfo:x11-utils; do
  tools=$work/tools-${missing%:*}
  only_tools "$tools" bash mktemp seq sleep head rm cat date
  [ "${missing%:*}" = Xvfb ] || ln -s "$stand_ins/Xvfb" "$tools/Xvfb"
  [ "${missing%:*}" = xwininfo ] || ln -s "$stand_ins/xwininfo" "$tools/xwininfo"
  try_start "$tools"
  check "without ${missing%:*}: start_xvfb fails" [ "$status" -ne 0 ]
  check "without ${missing%:*}: names the package ${missing#*:}" \
    contains "$said" "${missing%:*} is missing: it comes in the Debian package ${missing#*:}"
done

# The real server: a display that answers.
if command -v Xvfb >/dev/null && command -v xdpyinfo >/dev/null; then
  said=$(bash -c '. "$0"; start_xvfb; xdpyinfo >/dev/null && echo answers
    kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; exit 0' "$project/scripts/xvfb.sh" 2>&1) || true
  check "the real Xvfb: its display answers" [ "$said" = answers ]
else
  echo "skipped: the real Xvfb, as Xvfb or xdpyinfo is missing (Debian packages xvfb, x11-utils)"
fi

# zendrith_window: the id from xwininfo's line; a viewer that ends first
# fails at once, saying so.
said=$(PATH=$stand_ins:$PATH bash -c '. "$0"; DISPLAY=:99; sleep 30 & zendrith_window $!
  kill $!' "$project/scripts/xvfb.sh" 2>&1) || true
check "zendrith_window prints the window's id" [ "$said" = 0x400007 ]
stand_in xwininfo 'echo "xwininfo: error: No window with name Zendrith exists!" >&2; exit 1'
began=$(date +%s)
status=0
said=$(PATH=$stand_ins:$PATH bash -c '. "$0"; DISPLAY=:99; true & pid=$!; wait; zendrith_window $pid' \
  "$project/scripts/xvfb.sh" 2>&1) || status=$?
check "zendrith_window, the viewer gone: fails" [ "$status" -ne 0 ]
check "zendrith_window, the viewer gone: says so" contains "$said" 'the viewer ended before its window'
check "zendrith_window, the viewer gone: at once" [ $(($(date +%s) - began)) -lt 10 ]

end_test xvfb.sh
