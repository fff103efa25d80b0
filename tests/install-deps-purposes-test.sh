#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh's purposes against one another, on a machine that
# has none of the packages: each asks for what its usage says, next to the
# others (bench nothing beyond run, test more, debian-build more still), and
# test adds the sanitizers' runtime of the clang it installs, found from
# clang's own dependency once clang is in. The package manager is stood in
# for; nothing is installed.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

# Nothing is installed until apt-get installs it; clang depends on clang-17.
# shellcheck disable=SC2016 # the stand-ins expand them
{
  stand_in dpkg-query 'for package; do :; done
case "$*" in *Depends*) grep -qx clang "'"$work"'/installed" && printf "clang-17 (>= 1)"; exit 0 ;; esac
grep -qx "$package" "'"$work"'/installed" && printf "install ok installed" || printf "unknown ok not-installed"'
  stand_in apt-cache 'printf "%s:\n  Candidate: 1.0\n" "$2"'
  stand_in apt-get 'echo "$*" >>"'"$work"'/asked"
[ "$1" != install ] || printf "%s\n" "$@" >>"'"$work"'/installed"'
  stand_in sudo 'exec "$@"'
}
mkdir "$work/tmp"

asked_for() { # purpose, or - for none: the packages, one a line, in the order asked
  local purpose=$1
  [ "$purpose" != - ] || purpose=
  : >"$work/asked"
  : >"$work/installed"
  PATH=$stand_ins:$PATH TMPDIR=$work/tmp bash "$project/scripts/install-deps.sh" ${purpose:+"$purpose"} \
    >"$work/out" 2>&1 </dev/null || { cat "$work/out"; return 1; }
  sed -n 's/^install -y -qq --no-install-recommends //p' "$work/asked" | tr ' ' '\n'
}
sorted() { LC_ALL=C sort -u <<<"$1"; }
# The lines of the first that the second lacks.
beyond() { LC_ALL=C comm -23 <(sorted "$1") <(sorted "$2"); }

run=$(asked_for run)
check "run: the compiler, the build tool and the GL headers" \
  [ -z "$(beyond "$(printf '%s\n' g++ cmake freeglut3-dev xvfb)" "$run")" ]
check "no purpose: as run" [ "$(sorted "$(asked_for -)")" = "$(sorted "$run")" ]
check "bench: nothing beyond run" [ "$(sorted "$(asked_for bench)")" = "$(sorted "$run")" ]
check "pictures: run and xdotool" [ "$(beyond "$(asked_for pictures)" "$run")" = xdotool ]

test=$(asked_for test)
check "test: all of run" [ -z "$(beyond "$run" "$test")" ]
check "test: GoogleTest, XTest, clang and the checkers" \
  [ -z "$(beyond "$(printf '%s\n' libgtest-dev libxtst-dev clang valgrind shellcheck lintian)" "$test")" ]
check "test: the runtime of the clang it installed, asked for once clang is in" \
  [ "$(tail -n 1 "$work/asked")" = "install -y -qq --no-install-recommends libclang-rt-17-dev" ]
check "test: one update for both installs" [ "$(grep -c '^update' "$work/asked")" -eq 1 ]
check "debian-build: test and debhelper" [ "$(beyond "$(asked_for debian-build)" "$test")" = debhelper ]
check "roots: mmdebstrap and uidmap alone" \
  [ "$(sorted "$(asked_for roots)")" = "$(printf '%s\n' mmdebstrap uidmap)" ]
check "emulated-roots: roots and qemu-user's" \
  [ "$(beyond "$(asked_for emulated-roots)" "$(asked_for roots)")" = "$(printf '%s\n' arch-test binfmt-support qemu-user-static)" ]

end_test install-deps.sh-purposes
