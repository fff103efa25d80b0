#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/release-tarball.sh on a small project of its own, a checkout and
# then an unpacked release with no git, made by a user who is not root: the
# members' owners, modes and times, the files an uncommitted change touches
# named, and nothing left beside the tarball.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"
command -v git >/dev/null || { echo "skipped: git is missing (Debian package git)"; exit 77; }
# Run from a git hook, the environment names the hook's repository.
# shellcheck disable=SC2046 # one variable name a line
unset $(git rev-parse --local-env-vars)

# The maker is not root: a group of its own must not reach the members.
as_maker=()
[ "$(id -u)" -ne 0 ] || as_maker=(setpriv --reuid=65534 --regid=65534 --clear-groups)
checkout=$work/checkout
mkdir -p "$checkout/scripts" "$work/out" "$work/tmp"
cp "$project/scripts/release-tarball.sh" "$project/scripts/release-files.sh" "$checkout/scripts/"
echo one >"$checkout/one.txt"
printf '#!/bin/sh\n' >"$checkout/tool.sh"
chmod 700 "$checkout/tool.sh"
chmod 600 "$checkout/one.txt"
git -C "$checkout" init -q
git -C "$checkout" add -A
GIT_COMMITTER_DATE=@1700000000 git -C "$checkout" -c user.name=t -c user.email=t@t \
  commit -q -m release
chmod -R a+rwX "$work"
echo changed >>"$checkout/one.txt"

# Makes NAME.tar.gz from the tree under umask 077; leaves what it said in
# $said, its status in $status and the listing in $listing. A package build
# exports SOURCE_DATE_EPOCH: each case sets it, or clears it, itself.
make_tarball() { # tree, name, then env's settings
  local tree=$1 name=$2
  shift 2
  status=0
  said=$(umask 077 && "${as_maker[@]}" env -u SOURCE_DATE_EPOCH TMPDIR="$work/tmp" HOME="$work/tmp" \
    GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*' "$@" \
    bash "$tree/scripts/release-tarball.sh" "$tree" "$work/out/$name.tar.gz" 2>&1) || status=$?
  # Owners as tar shows them: numbers alone, where the members carry no names.
  listing=$(TZ=UTC tar --full-time -tvzf "$work/out/$name.tar.gz" 2>/dev/null || true)
}
member_times() { awk '{ print $4, $5 }' <<<"$listing" | sort -u; }

make_tarball "$checkout" release
check "a checkout: succeeds" [ "$status" -eq 0 ]
check "a checkout: names the file an uncommitted change touches" contains "$said" 'M one.txt'
check "a checkout: members owned by 0:0" [ -z "$(awk '$2 != "0/0"' <<<"$listing")" ]
check "a checkout: modes 0644 and 0755" \
  [ -z "$(awk '$1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x"' <<<"$listing")" ]
check "a checkout: the commit's contents, not the change" \
  [ "$(tar -xzOf "$work/out/release.tar.gz" release/one.txt)" = one ]
check "a checkout: the change stays in the working tree" \
  [ "$(cat "$checkout/one.txt")" = "$(printf 'one\nchanged')" ]
check "a checkout: every time the commit's" [ "$(member_times)" = "2023-11-14 22:13:20" ]
make_tarball "$checkout" dated SOURCE_DATE_EPOCH=1600000000
check "a checkout with SOURCE_DATE_EPOCH: every time that" [ "$(member_times)" = "2020-09-13 12:26:40" ]
check "nothing left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]
# shellcheck disable=SC2012 # the names are the test's own, without spaces
check "nothing left beside the tarballs" \
  [ "$(ls -A "$work/out" | tr '\n' ' ')" = "dated.tar.gz release.tar.gz " ]

# An unpacked release, without git: the newest of its files' times.
unpacked=$work/unpacked
mkdir "$unpacked"
tar -xzf "$work/out/release.tar.gz" -C "$unpacked"
touch -d @1500000000 "$unpacked/release/one.txt"
touch -d @1800000000 "$unpacked/release/tool.sh"
chmod -R a+rwX "$unpacked"
make_tarball "$unpacked/release" again
check "an unpacked release: succeeds" [ "$status" -eq 0 ]
check "an unpacked release: every time its newest file's" [ "$(member_times)" = "2027-01-15 08:00:00" ]
check "an unpacked release: members owned by 0:0" [ -z "$(awk '$2 != "0/0"' <<<"$listing")" ]

end_test release-tarball.sh
