#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# Every command in scripts/ (not the helpers in scripts/lib/, which the
# commands source or call) asked for its usage with -h and with --help:
# status 0, a "usage: NAME" line on standard output, nothing on standard
# error, and nothing made, built, installed or run. The scripts run from a
# copy of scripts/ alone, each run as the command a user types (so it must be
# executable), so that anything they make shows in the copy, with
# every tool that builds, installs, renders or starts a server stood in for
# by one that records that it was called. Each
# finding is shown, for every script, before the test fails.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # Where a script is run from.
  cd "$work" || return
  copy=$work/project
  mkdir -p "$copy"
  cp -R "$project/scripts" "$copy/"
  local tool
  for tool in cmake ctest cpack make g++ clang++ apt-get apt-cache dpkg-query sudo Xvfb xwininfo \
    xdpyinfo import xdotool rsvg-convert mmdebstrap unshare chroot git tar lintian shellcheck \
    clang-format clang-tidy cppcheck zendrith frame_bench dpkg-buildpackage bats; do
    recording_stand_in "$tool" "$work/called" 1
  done
}

teardown() {
  helper_teardown
}

listing() { (cd "$copy" && find . -printf '%p %s %T@\n' | sort); }

# Asks every script for its usage with the option given; fails at the end,
# with every finding listed.
usage_of_each() { # option
  local option=$1 script name before findings=() what
  for script in "$copy"/scripts/*.sh; do
    name=$(basename "$script")
    what="$name $option"
    rm -f "$work/called"
    before=$(listing)
    run_script --apart "$script" "$option"
    [ "$status" -eq 0 ] || findings+=("$what: status $status")
    [[ "$output" =~ (^|$'\n')"usage: $name" ]] || findings+=("$what: no usage on standard output")
    [ -z "$stderr" ] || findings+=("$what: said on standard error: $stderr")
    [ ! -s "$work/called" ] || findings+=("$what: ran $(cat "$work/called")")
    [ -z "$(ls -A "$tmp")" ] || findings+=("$what: left in TMPDIR: $(ls -A "$tmp")")
    [ "$(listing)" = "$before" ] ||
      findings+=("$what: made or changed: $(diff <(echo "$before") <(listing) || true)")
  done
  [ ${#findings[@]} -eq 0 ] || { printf '%s\n' "${findings[@]}"; return 1; }
}

@test "-h: every script prints its usage and does nothing else" {
  usage_of_each -h
}

@test "--help: every script prints its usage and does nothing else" {
  usage_of_each --help
}
