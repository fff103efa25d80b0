#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every command in scripts/ (xvfb.sh, which is sourced, aside) asked for its
# usage with -h and with --help: status 0, a "usage: NAME" line on standard
# output, nothing on standard error, and nothing made, built, installed or
# run. The scripts run from a copy of scripts/ alone, so that anything they
# make shows in the copy, with every tool that builds, installs, renders or
# starts a server stood in for by one that records that it was called.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

copy=$work/project
mkdir -p "$copy" "$work/tmp"
cp -R "$project/scripts" "$copy/"
for tool in cmake ctest cpack make g++ clang++ apt-get apt-cache dpkg-query sudo Xvfb xwininfo \
  xdpyinfo import xdotool rsvg-convert mmdebstrap unshare chroot git tar lintian shellcheck \
  clang-format clang-tidy cppcheck zendrith frame_bench; do
  stand_in "$tool" "echo \"$tool \$*\" >>'$work/called'; exit 1"
done
listing() { (cd "$copy" && find . -printf '%p %s %T@\n' | sort); }

for script in "$copy"/scripts/*.sh; do
  name=$(basename "$script")
  [ "$name" != xvfb.sh ] || continue
  for option in -h --help; do
    what="$name $option"
    rm -f "$work/called"
    before=$(listing)
    status=0
    (cd "$work" && PATH="$stand_ins:$PATH" TMPDIR="$work/tmp" timeout 30 \
      bash "$script" "$option" >"$work/out" 2>"$work/err" </dev/null) || status=$?
    said=$(cat "$work/out" "$work/err")
    check "$what: status 0" [ "$status" -eq 0 ]
    check "$what: the usage on standard output" grep -q "^usage: $name" "$work/out"
    check "$what: nothing on standard error" [ ! -s "$work/err" ]
    said=$(cat "$work/called" 2>/dev/null || true)
    check "$what: runs nothing" [ -z "$said" ]
    said=$(ls -A "$work/tmp")
    check "$what: leaves nothing in TMPDIR" [ -z "$said" ]
    said=$(diff <(echo "$before") <(listing) || true)
    check "$what: makes and changes nothing beside it" [ -z "$said" ]
    said=
  done
done

end_test "the scripts' usage"
