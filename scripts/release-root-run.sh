#!/bin/sh
# SPDX-License-Identifier: MIT
# usage: release-root-run.sh ROOT RELEASE ARCH QUICK CI
# What test-release.sh runs in the run's namespaces, beside the fresh root
# ROOT: it installs what the suite needs there with the project's own
# script, runs the suite there, and names the release's tool versions. The
# project is in root's home, which no other user can enter, as a checkout
# in a container often is. test-release.sh runs its own copy of this
# script, which the root cannot change, never the root's. It writes
# "STATUS STEP" to descriptor 6, which nothing in the root is given, and
# itself always succeeds. QUICK is --quick or empty, CI true or empty. It is not for running by hand.
set -u
# The opening comment is the usage: -h or --help prints it, and wrong
# arguments its first line, on standard error with status 2.
case "${1:-}" in -h | --help) sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
[ $# -eq 5 ] || { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
root=$1 release=$2 arch=$3 quick=$4 ci=$5

# Everything the root runs, it runs inside the chroot, with none of the
# descriptors that lead out: the outcome's pipe and the watchdog's.
offline=
in_root() {
  ${offline:+unshare --net --} chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    CI="$ci" DEBIAN_FRONTEND=noninteractive "$@" 6>&- 7<&-
}

# The suite's X servers listen on abstract sockets too, which belong to the
# network namespace, not to the root: beside this machine's own tests or
# another root's, servers of the same number would take each other's
# clients. So the packages go in first, and the suite runs in a network
# namespace of its own, with nothing left to fetch.
echo "== scripts/test.sh $quick in Debian $release ($arch)"
status=0 step=installing
in_root sh -c 'cd /root/src/zendrith && bash scripts/install-deps.sh test' || status=$?
if [ "$status" -eq 0 ]; then
  step="building or testing"
  offline=yes
  in_root ZENDRITH_STEP_FILE=/root/step sh -c "cd /root/src/zendrith && bash scripts/test.sh $quick" ||
    status=$?
  offline=
  # The step file is the root's: read inside it, its first line, and only
  # the characters a step's name has.
  named=$(in_root sh -c 'head -c 120 /root/step 2>/dev/null | head -n 1' | tr -cd 'A-Za-z0-9 ,.:+()/_-')
  [ -z "$named" ] || step=$named
fi
echo "== the tools of Debian $release ($arch)"
# shellcheck disable=SC2016 # the fields are dpkg-query's, not the shell's
in_root dpkg-query -W -f='${Package} ${Version}\n' g++ clang cmake clang-tidy cppcheck valgrind \
  libgl1-mesa-dri freeglut3-dev appstream 2>/dev/null |
  awk '{ print $1, (NF > 1 ? $2 : "not installed") }'
echo "$status $step" >&6
