#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/check-package.sh's own checks fail where they should, on builds
# stood in for: a CPack that makes other bytes each time, and an install
# that leaves the installer's umask on what it makes.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  build=$work/build
  mkdir -p "$build"
}

teardown() {
  helper_teardown
}

@test "package: two packages of the same build that differ fail it" {
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in cpack 'while [ "$1" != -B ]; do shift; done
mkdir -p "$2"; date +%s%N >"$2/zendrith_0.1.0_amd64.deb"'
  run_script bash "$project/scripts/check-package.sh" "$build" package upstream
  status_is 1
  equal "$output" "two packages of the same build differ"
}

@test "prefix: an install that leaves the umask on its files fails it, naming them" {
  # The install makes every file with the modes the umask gives.
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in cmake 'prefix=$4
for file in bin/zendrith share/man/man1/zendrith.1.gz share/applications/org.example.zendrith.desktop \
  share/metainfo/org.example.zendrith.metainfo.xml share/icons/hicolor/scalable/apps/org.example.zendrith.svg \
  share/icons/hicolor/48x48/apps/org.example.zendrith.png share/doc/zendrith/copyright share/doc/zendrith/changelog.gz; do
  mkdir -p "$(dirname "$prefix/$file")"; : >"$prefix/$file"
done
printf "#!/bin/sh\necho Arrow keys control viewpoint.\nexec sleep 30\n" >"$prefix/bin/zendrith"
chmod u+x "$prefix/bin/zendrith"'
  # shellcheck disable=SC2016
  stand_in Xvfb 'echo 99; exec sleep 30'
  stand_in xwininfo 'echo "xwininfo: Window id: 0x400007 \"Zendrith\""'
  run_script bash "$project/scripts/check-package.sh" "$build" prefix
  status_is 1
  equal "${lines[0]}" "installed under umask 077, with other modes:"
  said "-rw------- "
  said "drwx------ "
  not_said "ran "
}
