#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/debian-build.sh on a small fixture project, with its install step,
# dpkg-buildpackage and lintian stood in for. The build's PATH is fixed, so
# the stand-in dpkg-buildpackage is put in the real one's place in a mount
# namespace of the test's own, which takes root; the cases that need it skip
# otherwise. It records who it runs as and in what environment, keeps a copy
# of the debian/ it was given, and leaves a package where dpkg-buildpackage
# would, or fails where the record holds a file "fail". lintian says
# LINTIAN_SAYS and exits with LINTIAN_STATUS.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  record=$work/record
  log=$work/log
  mkdir -p "$fixture/scripts/lib" "$fixture/data"
  mkdir -m 777 "$record"
  cp "$project"/scripts/{debian-build.sh,release-tarball.sh} "$fixture/scripts/"
  cp "$project/scripts/lib/release-files.sh" "$fixture/scripts/lib/"
  recording_stand_in install-deps.sh "$log"
  mv "$stand_ins/install-deps.sh" "$fixture/scripts/"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' \
    'project(zendrith VERSION 2.3.4 LANGUAGES CXX DESCRIPTION "a viewer")' >"$fixture/CMakeLists.txt"
  printf '%s\n' 'zendrith (2.3.4) unstable; urgency=medium' '' '  * A release.' '' \
    ' -- Zendrith maintainers <maintainers@zendrith.example.org>  Wed, 23 Dec 2026 10:00:00 +0000' \
    '' 'zendrith (2.3.3) unstable; urgency=medium' '' '  * An older one.' '' \
    ' -- Zendrith maintainers <maintainers@zendrith.example.org>  Mon, 21 Dec 2026 10:00:00 +0000' \
    >"$fixture/CHANGELOG"
  echo "the copyright file" >"$fixture/data/copyright"
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  {
    stand_in dpkg-buildpackage '{
  echo "arguments $*"
  echo "user $(id -un)"
  echo "HOME ${HOME:-}"
  echo "DISPLAY ${DISPLAY:-unset}"
  echo "LANG ${LANG:-}"
  echo "DEB_BUILD_OPTIONS ${DEB_BUILD_OPTIONS:-}"
  echo "TMPDIR writable $([ -w "$TMPDIR" ] && echo yes)"
  echo "network $(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d " " | paste -sd " ")"
  echo "source $(basename "$PWD")"
} >"'"$record"'/build"
cp -R debian "'"$record"'/"
[ ! -e "'"$record"'/fail" ] || exit 5
echo package >../zendrith_2.3.4-1_amd64.deb'
    stand_in lintian 'echo "lintian $* as $(id -un)" >>"'"$record"'/lintian"
[ -z "${LINTIAN_SAYS:-}" ] || echo "$LINTIAN_SAYS"
exit "${LINTIAN_STATUS:-0}"'
  }
  output_folder=$work/output
}

teardown() {
  helper_teardown
}

# Runs debian-build.sh with the arguments given, the stand-in in the real
# dpkg-buildpackage's place.
debian_build() {
  [ "$(id -u)" -eq 0 ] || skip "standing in for dpkg-buildpackage on the build's fixed PATH takes root"
  [ -e /usr/bin/dpkg-buildpackage ] || skip "dpkg-buildpackage is missing (Debian package dpkg-dev)"
  command -v unshare >/dev/null || skip "unshare is missing (Debian package util-linux)"
  unshare --mount -- mount --bind "$stand_ins/dpkg-buildpackage" /usr/bin/dpkg-buildpackage \
    2>/dev/null || skip "no mount namespace of its own here to stand in for dpkg-buildpackage"
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount -- bash -c 'mount --bind "$0" /usr/bin/dpkg-buildpackage &&
    exec bash "$@"' "$stand_ins/dpkg-buildpackage" "$fixture/scripts/debian-build.sh" "$@"
}

@test "the debian/ it writes: the package's metadata, dh with cmake and all hardening, the version and date of the changelog" {
  debian_build "$output_folder"
  status_is 0
  local debian=$record/debian
  equal "$(sed -n '1,3p;/^Rules-Requires-Root/p;/^Package/,/^Depends/p' "$debian/control")" \
    "Source: zendrith
Section: graphics
Priority: optional
Rules-Requires-Root: no
Package: zendrith
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}"
  local depends
  depends=$(sed -n '/^Build-Depends:/,/^[A-Z][a-z-]*: [^<]*$/p' "$debian/control" | tr -d '\n')
  local package
  for package in "debhelper-compat (= 13)" cmake freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev \
    libx11-dev libpng-dev "libgtest-dev <!nocheck>" "libxtst-dev <!nocheck>" "xvfb <!nocheck>" \
    "x11-utils <!nocheck>" "libgl1-mesa-dri <!nocheck>" "bats <!nocheck>"; do
    [[ "$depends" == *"$package"* ]] || { echo "no $package in: $depends"; return 1; }
  done
  [ -x "$debian/rules" ] || { echo "debian/rules is not executable"; return 1; }
  grep -qx 'export DEB_BUILD_MAINT_OPTIONS = hardening=+all' "$debian/rules"
  grep -qxF '	dh $@ --buildsystem=cmake' "$debian/rules"
  # shellcheck disable=SC2016 # make's expansions, not the shell's
  grep -qF '$(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-DBUILD_TESTING=OFF)' "$debian/rules"
  equal "$(cat "$debian/changelog")" "zendrith (2.3.4-1) unstable; urgency=medium

  * Package of the release 2.3.4.

 -- Zendrith maintainers <maintainers@zendrith.example.org>  Wed, 23 Dec 2026 10:00:00 +0000"
  equal "$(cat "$debian/source/format")" "3.0 (quilt)"
  equal "$(cat "$debian/copyright")" "the copyright file"
  equal "$(cat "$debian/zendrith.lintian-overrides")" "zendrith: initial-upload-closes-no-bugs"
}

@test "dpkg-buildpackage -us -uc -b runs as nobody, offline, with HOME=/nonexistent and no display; the package is linted and kept" {
  DISPLAY=:0 HOME=/root debian_build "$output_folder"
  status_is 0
  equal "$(cat "$record/build")" "arguments -us -uc -b
user nobody
HOME /nonexistent
DISPLAY unset
LANG C.UTF-8
DEB_BUILD_OPTIONS parallel=$(nproc)
TMPDIR writable yes
network lo
source zendrith-2.3.4"
  equal "$(cat "$log")" "install-deps.sh debian-build"
  local linted
  linted=$(cat "$record/lintian")
  [[ "$linted" == "lintian --fail-on none --pedantic --display-info /"*"/zendrith_2.3.4-1_amd64.deb as nobody" ]] ||
    { echo "lintian: $linted"; return 1; }
  said "lintian: no tags"
  equal "${lines[-1]}" "$output_folder/zendrith_2.3.4-1_amd64.deb"
  equal "$(cat "$output_folder/zendrith_2.3.4-1_amd64.deb")" package
  empty_folder "$tmp"
}

@test "a lintian error or warning fails it; info and pedantic tags do not" {
  local case
  for case in "E|1" "W|1" "I|0" "P|0" "N|0"; do
    rm -rf "$output_folder"
    LINTIAN_SAYS="${case%|*}: zendrith: some-tag" debian_build "$output_folder"
    status_is "${case#*|}"
    said "lintian: ${case%|*}: zendrith: some-tag"
    if [ "${case#*|}" -eq 1 ]; then
      said "debian-build.sh: lintian found errors or warnings in the package"
      [ ! -e "$output_folder" ] || { echo "a package was kept"; return 1; }
    fi
  done
  LINTIAN_STATUS=2 debian_build "$output_folder"
  status_is 1
  said "debian-build.sh: lintian failed to run"
}

@test "a failing dpkg-buildpackage fails it, saying so, and keeps no package" {
  touch "$record/fail"
  debian_build "$output_folder"
  status_is 1
  said "debian-build.sh: dpkg-buildpackage failed (status 5)"
  [ ! -e "$output_folder" ] || { echo "a package was kept"; return 1; }
  empty_folder "$tmp"
}

@test "no OUTPUT: the package is left in build-debian/ in the project" {
  debian_build
  status_is 0
  equal "$(cat "$fixture/build-debian/zendrith_2.3.4-1_amd64.deb")" package
}

@test "as root, a TMPDIR that nobody cannot pass fails it at once, saying which folder" {
  [ "$(id -u)" -eq 0 ] || skip "the builder is nobody only when this runs as root"
  mkdir -m 700 "$work/closed"
  mkdir -m 1777 "$work/closed/tmp"
  tmp=$work/closed/tmp debian_build "$output_folder"
  status_is 1
  said "debian-build.sh: TMPDIR: the builder (nobody) cannot pass $work/closed; set TMPDIR to a folder such as /tmp"
  [ ! -e "$record/build" ] || { echo "dpkg-buildpackage ran"; return 1; }
}

@test "no version in CMakeLists.txt, or no date in CHANGELOG: fails, saying so" {
  local file
  for file in CMakeLists.txt CHANGELOG; do
    cp "$fixture/$file" "$work/saved"
    echo "nothing" >"$fixture/$file"
    debian_build "$output_folder"
    status_is 1
    said "cannot read the version from CMakeLists.txt or the date from CHANGELOG"
    cp "$work/saved" "$fixture/$file"
  done
}

@test "a wrong argument: the usage, status 2, and nothing installed or built" {
  local arguments
  for arguments in -x "one two"; do
    # shellcheck disable=SC2086 # one or two arguments
    run_script --apart bash "$fixture/scripts/debian-build.sh" $arguments
    status_is 2
    equal "$stderr" "usage: debian-build.sh [OUTPUT]"
    [ ! -e "$log" ] || { echo "called: $(cat "$log")"; return 1; }
  done
}
