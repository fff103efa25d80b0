#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh's purposes against one another, on a machine that
# has none of the packages: each asks for what its usage says, next to the
# others (bench nothing beyond run, test more, debian-build more still), and
# test adds the sanitizers' runtime of the clang it installs, found from
# clang's own dependency once clang is in. The package manager is stood in
# for; nothing is installed.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # Nothing is installed until apt-get installs it; clang depends on clang-17.
  # shellcheck disable=SC2016 # the stand-ins expand them
  stand_in dpkg-query 'for package; do :; done
case "$*" in *Depends*) grep -qx clang "'"$work"'/installed" && printf "clang-17 (>= 1)"; exit 0 ;; esac
grep -qx "$package" "'"$work"'/installed" && printf "install ok installed" || printf "unknown ok not-installed"'
  # shellcheck disable=SC2016
  stand_in apt-cache 'printf "%s:\n  Candidate: 1.0\n" "$2"'
  # shellcheck disable=SC2016
  stand_in apt-get 'echo "$*" >>"'"$work"'/asked"
[ "$1" != install ] || printf "%s\n" "$@" >>"'"$work"'/installed"'
  # shellcheck disable=SC2016
  # As a user, through a sudo that may run anything without a password.
  stand_in sudo '[ "$1" != -n ] || shift
exec "$@"'
}

teardown() {
  helper_teardown
}

# The packages a purpose (- for none) asks for, one a line, sorted.
asked_for() { # purpose
  local purpose=$1
  [ "$purpose" != - ] || purpose=
  : >"$work/asked"
  : >"$work/installed"
  run_script bash "$project/scripts/install-deps.sh" ${purpose:+"$purpose"}
  [ "$status" -eq 0 ] || { echo "install-deps.sh $1 failed: $output" >&2; return 1; }
  sed -n 's/^install -y -qq --no-install-recommends //p' "$work/asked" | tr ' ' '\n' | LC_ALL=C sort -u
}
# The lines of the first that the second lacks.
beyond() { LC_ALL=C comm -23 <(LC_ALL=C sort -u <<<"$1") <(LC_ALL=C sort -u <<<"$2"); }

@test "run, bench and none: the build's tools and the GL headers, the same for all three; pictures adds xdotool" {
  local run
  run=$(asked_for run)
  equal "$(beyond "$(printf '%s\n' g++ cmake freeglut3-dev xvfb)" "$run")" ""
  equal "$(asked_for -)" "$run"
  equal "$(asked_for bench)" "$run"
  local pictures
  pictures=$(asked_for pictures)
  equal "$(beyond "$pictures" "$run")" xdotool
  equal "$(beyond "$run" "$pictures")" ""
}

@test "test: all of run and the checkers, then the runtime of the clang it installed, after one update; debian-build adds debhelper" {
  local run test
  run=$(asked_for run)
  test=$(asked_for test)
  equal "$(tail -n 1 "$work/asked")" "install -y -qq --no-install-recommends libclang-rt-17-dev"
  equal "$(grep -c '^update' "$work/asked")" 1
  equal "$(beyond "$run" "$test")" ""
  equal "$(beyond "$(printf '%s\n' libgtest-dev libxtst-dev clang valgrind shellcheck lintian)" "$test")" ""
  local debian
  debian=$(asked_for debian-build)
  equal "$(beyond "$debian" "$test")" debhelper
  equal "$(beyond "$test" "$debian")" ""
}

@test "roots: mmdebstrap and uidmap alone; emulated-roots adds qemu-user's" {
  local roots
  roots=$(asked_for roots)
  equal "$roots" "$(printf '%s\n' mmdebstrap uidmap)"
  local emulated
  emulated=$(asked_for emulated-roots)
  equal "$(beyond "$emulated" "$roots")" "$(printf '%s\n' arch-test binfmt-support qemu-user-static)"
  equal "$(beyond "$roots" "$emulated")" ""
}
