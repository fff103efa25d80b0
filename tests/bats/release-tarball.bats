#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/release-tarball.sh on a small project of its own, a checkout and
# then an unpacked release with no git, made by a user who is not root: the
# members' owners, modes and times, the files an uncommitted change touches
# named, and nothing left beside the tarball, nor in a TMPDIR that holds a
# space; an unpacked tree that another user could change, refused.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  helper_setup
  # The maker is not root: a group of its own must not reach the members.
  as_maker=()
  [ "$(id -u)" -ne 0 ] || as_maker=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  checkout=$work/checkout
  mkdir -p "$checkout/scripts/lib" "$work/out"
  cp "$project/scripts/release-tarball.sh" "$checkout/scripts/"
  cp "$project/scripts/lib/release-files.sh" "$checkout/scripts/lib/"
  echo one >"$checkout/one.txt"
  printf '#!/bin/sh\n' >"$checkout/tool.sh"
  chmod 700 "$checkout/tool.sh"
  chmod 600 "$checkout/one.txt"
  # The packaging, which every tarball leaves out.
  mkdir "$checkout/debian"
  echo packaging >"$checkout/debian/control"
  git -C "$checkout" init -q
  git -C "$checkout" add -A
  GIT_COMMITTER_DATE=@1700000000 git -C "$checkout" -c user.name=t -c user.email=t@t \
    commit -q -m release
  chmod -R a+rwX "$work"
  echo changed >>"$checkout/one.txt"
  # Whatever TMPDIR this run has, the script's own holds a space.
  spaced_tmp="$tmp/temporary files"
  mkdir -m 1777 "$spaced_tmp"
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

# Makes NAME.tar.gz from the tree under umask 077; leaves what it said in
# $output (standard error, then output), its standard output alone in
# $printed, its status in $status and the listing in $listing. A package
# build exports SOURCE_DATE_EPOCH: each case sets it, or clears it, itself.
make_tarball() { # tree, name, then env's settings
  local tree=$1 name=$2
  shift 2
  status=0
  printed=$(umask 077 && "${as_maker[@]}" env -u SOURCE_DATE_EPOCH TMPDIR="$spaced_tmp" HOME="$spaced_tmp" \
    GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*' "$@" \
    bash "$tree/scripts/release-tarball.sh" "$tree" "$work/out/$name.tar.gz" 2>"$work/said") ||
    status=$?
  output=$(cat "$work/said")
  output+=${output:+$'\n'}$printed
  # Owners as tar shows them: numbers alone, where the members carry no names.
  listing=$(TZ=UTC tar --full-time -tvzf "$work/out/$name.tar.gz" 2>/dev/null || true)
}
# An unpacked tree made the maker's alone, as its own unpacking leaves it.
maker_owns() { # tree
  [ ${#as_maker[@]} -eq 0 ] || chown -R 65534:65534 "$1"
  chmod -R u+rwX,go=rX "$1"
  chmod a+rx "$(dirname "$1")"
}
member_times() { awk '{ print $4, $5 }' <<<"$listing" | sort -u; }
owners_root() { equal "$(awk '$2 != "0/0"' <<<"$listing")" ""; }

@test "a checkout: the commit's files, owned by 0:0, modes 0644 and 0755, at the commit's time; the change named and kept" {
  make_tarball "$checkout" release
  status_is 0
  said 'M one.txt'
  # The changes are a warning; what it prints is the tarball's path alone.
  equal "$printed" "$work/out/release.tar.gz"
  owners_root
  equal "$(awk '$1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x"' <<<"$listing")" ""
  # The commit's contents, not the change, which stays in the working tree.
  equal "$(tar -xzOf "$work/out/release.tar.gz" release/one.txt)" one
  equal "$(cat "$checkout/one.txt")" "$(printf 'one\nchanged')"
  equal "$(member_times)" "2023-11-14 22:13:20"
  # With SOURCE_DATE_EPOCH, every time that; the files staged in TMPDIR,
  # as a gzip that looks there while it runs sees.
  install -m 666 /dev/null "$work/staged"
  stand_in gzip "ls -A \"\$TMPDIR\" >>'$work/staged'; exec $(command -v gzip) \"\$@\""
  make_tarball "$checkout" dated SOURCE_DATE_EPOCH=1600000000 PATH="$stand_ins:$PATH"
  grep -q '^zendrith-release-' "$work/staged" || { cat "$work/staged"; false; }
  equal "$(member_times)" "2020-09-13 12:26:40"
  # gzip wrote no name and no time of its own: its flags and its time are 0.
  equal "$(od -An -tx1 -j3 -N5 "$work/out/dated.tar.gz" | tr -d ' ')" "0000000000"
  empty_folder "$spaced_tmp"
  # Nothing left beside the tarballs.
  # shellcheck disable=SC2012 # the names are the test's own, without spaces
  equal "$(ls -A "$work/out" | tr '\n' ' ')" "dated.tar.gz release.tar.gz "
}

@test "an unpacked release, without git: owned by 0:0, at the time of its newest file" {
  make_tarball "$checkout" release
  local unpacked=$work/unpacked
  mkdir "$unpacked"
  tar -xzf "$work/out/release.tar.gz" -C "$unpacked"
  touch -d @1500000000 "$unpacked/release/one.txt"
  touch -d @1800000000 "$unpacked/release/tool.sh"
  maker_owns "$unpacked/release"
  make_tarball "$unpacked/release" again
  status_is 0
  equal "$(member_times)" "2027-01-15 08:00:00"
  owners_root
  # From a TMPDIR relative to the folder it runs in, the same bytes.
  mkdir -m 777 "$work/relative"
  run_script "${as_maker[@]}" env -u SOURCE_DATE_EPOCH -C "$spaced_tmp" TMPDIR=. \
    bash "$unpacked/release/scripts/release-tarball.sh" "$unpacked/release" "$work/relative/again.tar.gz"
  status_is 0
  cmp "$work/out/again.tar.gz" "$work/relative/again.tar.gz"
  empty_folder "$spaced_tmp"
}

@test "a checkout with changes: exactly the files that differ from the commit are named, staged or not" {
  echo new >"$checkout/new.txt"
  git -C "$checkout" add new.txt
  echo stray >"$checkout/stray.txt"
  chmod -R a+rwX "$work"
  make_tarball "$checkout" release
  status_is 0
  equal "$output" "release-tarball: the tarball is of the commit; these uncommitted changes stay out of it:
A  new.txt
 M one.txt
$work/out/release.tar.gz"
  equal "$(tar -tzf "$work/out/release.tar.gz" | sort | tr '\n' ' ')" \
    "release/ release/one.txt release/scripts/ release/scripts/lib/ release/scripts/lib/release-files.sh release/scripts/release-tarball.sh release/tool.sh "
  # A checkout as committed names nothing.
  git -C "$checkout" checkout -q one.txt
  git -C "$checkout" rm -q --cached new.txt
  chmod -R a+rwX "$work"
  make_tarball "$checkout" clean
  equal "$output" "$work/out/clean.tar.gz"
}

@test "a checkout reached through a symbolic link: still the commit's files alone, the change named" {
  echo stray >"$checkout/stray.txt"
  ln -s "$checkout" "$work/linked"
  chmod -R a+rwX "$work"
  make_tarball "$work/linked" release
  status_is 0
  said 'M one.txt'
  equal "$(tar -tzf "$work/out/release.tar.gz" | sort | tr '\n' ' ')" \
    "release/ release/one.txt release/scripts/ release/scripts/lib/ release/scripts/lib/release-files.sh release/scripts/release-tarball.sh release/tool.sh "
  equal "$(tar -xzOf "$work/out/release.tar.gz" release/one.txt)" one
}

@test "an output whose name begins with a dash, given from the folder it goes in: made, its members under that name" {
  run_script env -C "$work/out" bash "$checkout/scripts/release-tarball.sh" "$checkout" -dashed.tar.gz
  status_is 0
  equal "$(tar -tzf "$work/out/-dashed.tar.gz" | sort | head -n 2 | tr '\n' ' ')" "-dashed/ -dashed/one.txt "
}

@test "an unpacked release that has been built: the newest of the release's files, not its build's or its folders'; its packaging out, a deeper debian/ of its own in" {
  make_tarball "$checkout" release
  local unpacked=$work/unpacked/release
  mkdir -p "$work/unpacked"
  tar -xzf "$work/out/release.tar.gz" -C "$work/unpacked"
  # An older time has fewer digits: the newest is found as a number.
  touch -d @999999999 "$unpacked/one.txt"
  touch -d @1750000000 "$unpacked/tool.sh"
  mkdir -p "$unpacked/build/CMakeFiles"
  touch -d @1900000000 "$unpacked/build/CMakeCache.txt" "$unpacked/build/CMakeFiles/rules.make"
  touch -d @1950000000 "$unpacked" "$unpacked/scripts"
  # Packaging put beside it, newer still, stays out, and its time with it.
  mkdir "$unpacked/debian"
  touch -d @1990000000 "$unpacked/debian/control"
  # A folder of the release's own named debian, deeper, is not the packaging.
  mkdir -p "$unpacked/docs/debian"
  touch -d @999999999 "$unpacked/docs/debian/notes.md"
  maker_owns "$unpacked"
  make_tarball "$unpacked" again
  status_is 0
  equal "$(member_times)" "2025-06-15 15:06:40"
  not_said "build/"
  [[ $listing != *CMakeCache* ]] || { echo "the build went in: $listing"; return 1; }
  [[ $listing != *" again/debian/"* ]] || { echo "the packaging went in: $listing"; return 1; }
  [[ $listing == *" again/docs/debian/notes.md"* ]] || { echo "the release's docs/debian/ stayed out: $listing"; return 1; }
}

@test "wrong arguments: too few, too many, or a root that is no folder: the usage line, status 2, nothing made" {
  local arguments
  for arguments in "" "$checkout" "$checkout|$work/out/a.tar.gz|extra" "$work/none|$work/out/a.tar.gz"; do
    local words=()
    [ -z "$arguments" ] || IFS='|' read -r -a words <<<"$arguments"
    run_script bash "$checkout/scripts/release-tarball.sh" "${words[@]}"
    status_is 2
    equal "$output" "$(sed -n '3{s/^# //p;q;}' "$checkout/scripts/release-tarball.sh")"
    empty_folder "$work/out"
  done
}

@test "an unpacked release whose listed file is a link by the time it is copied: refused, the link's target archived nowhere" {
  make_tarball "$checkout" release
  local tree=$work/unpacked/release
  mkdir "$work/unpacked"
  tar -xzf "$work/out/release.tar.gz" -C "$work/unpacked"
  echo "root's secret" >"$work/secret"
  chmod 600 "$work/secret"
  # The tree's owner puts a link in place of a listed file once it is listed.
  # shellcheck disable=SC2016 # the stand-in expands them
  printf '%s\n' '#!/bin/sh' 'cd "$1" && find . -type f -printf "%P\n" | LC_ALL=C sort' \
    "ln -sf '$work/secret' \"\$1/one.txt\"" >"$tree/scripts/lib/release-files.sh"
  # As the caller, root in a package's build: not as a user who could not read it.
  run_script env -u SOURCE_DATE_EPOCH TMPDIR="$spaced_tmp" bash "$tree/scripts/release-tarball.sh" "$tree" "$work/out/taken.tar.gz"
  status_is 1
  said "release-tarball: these files of the tree became links as they were copied, and are not archived:"
  said "one.txt"
  equal "$(ls -A "$work/out")" "release.tar.gz"
  empty_folder "$spaced_tmp"
}

@test "an unpacked release another user could change meanwhile: a folder or file of another's, a folder others may write: refused, named, its listing not run, nothing archived; the caller's own archives" {
  make_tarball "$checkout" release
  local tree=$work/unpacked/release case change path named
  mkdir "$work/unpacked"
  # Unpacked by the caller, who then runs the script: root in a package's build.
  tar -xzf "$work/out/release.tar.gz" -C "$work/unpacked"
  mv "$tree" "$work/unpacked/kept"
  # The tree's own listing, which is its owner's code: not run for a tree refused.
  # shellcheck disable=SC2016 # the listing expands it
  printf '%s\n' '#!/bin/sh' "touch '$work/listed'" 'cd "$1" && find . -type f -printf "%P\n" | LC_ALL=C sort' \
    >"$work/unpacked/kept/scripts/lib/release-files.sh"
  for case in "chown 65534|scripts/lib" "chown 65534|one.txt" "chgrp 65534|scripts" "chmod o+w|scripts/lib" \
    "chmod 1777|scripts" "chmod o+w|."; do
    change=${case%|*} path=${case#*|} named=./${case#*|}
    [ "$path" != . ] || named=.
    # Another user's, or a group's the caller is not in, only root can give.
    [[ $(id -u) -eq 0 || $change == chmod* ]] || continue
    cp -a "$work/unpacked/kept" "$tree"
    [[ $change != chgrp* ]] || chmod g+w "$tree/$path"
    # shellcheck disable=SC2086 # the command and its mode or owner
    $change "$tree/$path"
    run_script env -u SOURCE_DATE_EPOCH TMPDIR="$spaced_tmp" bash "$tree/scripts/release-tarball.sh" "$tree" "$work/out/taken.tar.gz"
    status_is 1
    equal "$output" "release-tarball: the tree is not the caller's alone: these are another user's, or others may write in them; nothing is archived:
$named"
    equal "$(ls -A "$work/out")" "release.tar.gz"
    [ ! -e "$work/listed" ] || { echo "the tree's listing ran"; return 1; }
    empty_folder "$spaced_tmp"
    rm -rf "$tree"
  done
  # A folder that the caller's own group may write is the caller's choice.
  cp -a "$work/unpacked/kept" "$tree"
  chmod g+w "$tree/scripts"
  run_script env -u SOURCE_DATE_EPOCH TMPDIR="$spaced_tmp" bash "$tree/scripts/release-tarball.sh" "$tree" "$work/out/own.tar.gz"
  status_is 0
  [ -e "$work/listed" ]
  equal "$(tar -tzf "$work/out/own.tar.gz" | sort | tr '\n' ' ')" \
    "own/ own/one.txt own/scripts/ own/scripts/lib/ own/scripts/lib/release-files.sh own/scripts/release-tarball.sh own/tool.sh "
}
