#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh's purposes against one another, on a machine that
# has none of the packages of its own lists: each asks for what its usage
# says, next to the others, and the build's packages come from debian/control
# alone, as the real dpkg-checkbuilddeps reads it: a package added to
# Build-Depends is what it asks for next. test adds the sanitizers' runtime
# of the clang it installs, found from clang's own dependency once clang is
# in. The package manager is stood in for; nothing is installed.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  # The build's packages are read from the project's debian/control, which
  # its checkout tracks; a release tarball holds no debian/, and one beside
  # it is a packager's own, which asks for other packages.
  git -C "$project" ls-files --error-unmatch debian/control >/dev/null 2>&1 ||
    skip "no debian/control of the project's here (a release tarball holds none; one beside it is a packager's own)"
  helper_setup
  # A copy of the script beside a copy of the package's control file, which a
  # test may change.
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib" "$fixture/debian"
  cp "$project/scripts/install-deps.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/wait-scale.sh" "$project/scripts/lib/apart.sh" "$fixture/scripts/lib/"
  cp "$project/debian/control" "$fixture/debian/"
  # Nothing is installed until apt-get installs it; clang depends on clang-17.
  # shellcheck disable=SC2016 # the stand-ins expand them
  stand_in dpkg-query 'for package; do :; done
case "$*" in *Depends*) grep -qx clang "'"$work"'/installed" && printf "clang-17 (>= 1)"; exit 0 ;; esac
grep -qx "$package" "'"$work"'/installed" && printf "install ok installed" || printf "unknown ok not-installed"'
  # shellcheck disable=SC2016
  stand_in apt-cache 'printf "%s:\n  Candidate: 1.0\n" "$2"'
  # The build's dependencies bring clang.
  # shellcheck disable=SC2016
  stand_in apt-get 'echo "$*" >>"'"$work"'/asked"
case "$1" in install) printf "%s\n" "$@" ;; build-dep) echo clang ;; *) true ;; esac >>"'"$work"'/installed"'
  # shellcheck disable=SC2016
  # As a user, through a sudo that may run anything without a password.
  stand_in sudo '[ "$1" != -n ] || shift
exec "$@"'
}

teardown() {
  helper_teardown
}

# Runs the script for a purpose (- for none); leaves what apt-get was asked in
# $work/asked and prints the packages it asked to install, one a line, sorted.
asked_for() { # purpose
  local purpose=$1
  [ "$purpose" != - ] || purpose=
  : >"$work/asked"
  : >"$work/installed"
  run_script bash "$fixture/scripts/install-deps.sh" ${purpose:+"$purpose"}
  [ "$status" -eq 0 ] || { echo "install-deps.sh $1 failed: $output" >&2; return 1; }
  sed -n 's/^install -y -qq --no-install-recommends //p' "$work/asked" | tr ' ' '\n' | LC_ALL=C sort -u
}
# The lines of the first that the second lacks.
beyond() { LC_ALL=C comm -23 <(LC_ALL=C sort -u <<<"$1") <(LC_ALL=C sort -u <<<"$2"); }

@test "run, bench and none: what a screenshot needs beyond the build, the same for all three; pictures adds xdotool" {
  local run
  run=$(asked_for run)
  # Xvfb, xwininfo, import and Mesa's renderer, and the compiler.
  equal "$(beyond "$(printf '%s\n' xvfb x11-utils imagemagick libgl1-mesa-dri build-essential)" "$run")" ""
  equal "$(asked_for -)" "$run"
  equal "$(asked_for bench)" "$run"
  local pictures
  pictures=$(asked_for pictures)
  equal "$(beyond "$pictures" "$run")" xdotool
  equal "$(beyond "$run" "$pictures")" ""
}

@test "a package added to Build-Depends is what it asks for next: test for both, run for the one the build needs" {
  command -v dpkg-checkbuilddeps >/dev/null || skip "dpkg-checkbuilddeps is missing (Debian package dpkg-dev)"
  sed -i 's/^ *libx11-dev,$/&\n               zendrith-stand-in-build,\n               zendrith-stand-in-test <!nocheck>,/' \
    "$fixture/debian/control"
  grep -q 'zendrith-stand-in-test <!nocheck>' "$fixture/debian/control"
  asked_for test >/dev/null
  said "zendrith-stand-in-build"
  said "zendrith-stand-in-test"
  grep -qx "build-dep -y -qq --no-install-recommends $fixture" "$work/asked" ||
    { echo "asked: $(cat "$work/asked")"; return 1; }
  asked_for run >/dev/null
  said "zendrith-stand-in-build"
  not_said "zendrith-stand-in-test"
  grep -qx "build-dep -y -qq --no-install-recommends -P nocheck $fixture" "$work/asked" ||
    { echo "asked: $(cat "$work/asked")"; return 1; }
}

@test "test: the runtime of the clang it installed, after one update" {
  # Debian 13's dpkg-checkbuilddeps writes "unmet" where Debian 12's writes
  # "Unmet" (which the other tests stand in for).
  stand_in dpkg-checkbuilddeps 'echo "dpkg-checkbuilddeps: error: unmet build dependencies: clang" >&2; exit 1'
  asked_for test >/dev/null
  equal "$(tail -n 1 "$work/asked")" "install -y -qq --no-install-recommends libclang-rt-17-dev"
  equal "$(grep -c '^update' "$work/asked")" 1
}

@test "debian: Debian's tools alone, and no build-dep; debian-emulated adds qemu-user's" {
  local debian
  debian=$(asked_for debian)
  equal "$debian" "$(printf '%s\n' arch-test autopkgtest blhc diffoscope-minimal disorderfs dpkg-dev faketime lintian mmdebstrap piuparts reprotest sbuild uidmap)"
  not_said "build's dependencies"
  local emulated
  emulated=$(asked_for debian-emulated)
  equal "$(beyond "$emulated" "$debian")" "$(printf '%s\n' binfmt-support qemu-user-static)"
  equal "$(beyond "$debian" "$emulated")" ""
  [ "$(grep -c build-dep "$work/asked")" -eq 0 ]
}
