#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh's wait for the package manager's lock ends when it
# says: with the lock held throughout and the wait shortened through
# ZENDRITH_LOCK_WAIT, it gives up after those seconds, naming them, having
# tried again every two seconds; a wait that is no number is refused. The
# package manager is stood in for; nothing is installed.
# shellcheck disable=SC2016 # the stand-ins expand them
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

# xvfb is missing; apt-get always finds the lock held, and records each try.
stand_in dpkg-query 'for package; do :; done
[ "$package" = xvfb ] && printf "deinstall ok config-files" || printf "install ok installed"'
stand_in apt-cache 'printf "%s:\n  Candidate: 1.0\n" "$2"'
stand_in apt-get "echo \"\$*\" >>'$work/tries'
echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 912 (python3)' >&2
exit 100"
stand_in sudo 'exec "$@"'
mkdir "$work/tmp"

within() { [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; } # value, least, most

run() { # the lock wait, as ZENDRITH_LOCK_WAIT
  local began
  : >"$work/tries"
  began=$(date +%s%N)
  status=0
  said=$(PATH=$stand_ins:$PATH TMPDIR=$work/tmp ZENDRITH_LOCK_WAIT=$1 \
    bash "$project/scripts/install-deps.sh" run 2>&1 </dev/null) || status=$?
  took=$((($(date +%s%N) - began) / 100000000))
  tries=$(wc -l <"$work/tries")
}

# A wait of none first: what it takes is added to the most allowed, so that
# a slow machine (qemu-user, say) does not count as waiting too long.
run 0
check "no wait at all: one try, then gives up" [ "$status:$tries" = 1:1 ]
check "no wait at all: names it" contains "$said" '^Gave up after 0 s'
try=$took

run 4
check "a lock held throughout: fails" [ "$status" -eq 1 ]
check "a lock held throughout: says at the start it waits up to 4 s" \
  contains "$said" "^Waiting for the package manager's lock, held by process 912 (python3), to install packages (up to 4 s)$"
check "a lock held throughout: says once that it waits" \
  [ "$(grep -c '^Waiting for' <<<"$said")" -eq 1 ]
check "a lock held throughout: gives up, naming the 4 s" \
  contains "$said" '^Gave up after 4 s: the package manager is still busy.$'
check "a lock held throughout: then shows apt's own words" contains "$said" '^E: Could not get lock'
check "a lock held throughout: waits 4 s, not less and not much more" \
  within "$took" 30 $((40 + 3 * try + 10))
check "a lock held throughout: tried every two seconds, three times, all the update" \
  [ "$tries:$(sort -u "$work/tries")" = "3:update -qq" ]
check "a lock held throughout: leaves nothing in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]

for wait in ten -1 5s; do
  run "$wait"
  check "ZENDRITH_LOCK_WAIT=$wait: refused with status 2" [ "$status" -eq 2 ]
  check "ZENDRITH_LOCK_WAIT=$wait: says why" contains "$said" "ZENDRITH_LOCK_WAIT is $wait, not a number of seconds"
  check "ZENDRITH_LOCK_WAIT=$wait: asks apt-get nothing" [ "$tries" -eq 0 ]
done

end_test install-deps.sh-lock
