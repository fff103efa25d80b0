#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/lib/release-files.sh on a small project of its own: in a checkout,
# the files git tracks and nothing untracked or ignored; in an unpacked
# release that has been built, every file but those of its build folders
# (wherever they are and whatever their names) and of .git.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  tree=$work/tree
  mkdir -p "$tree/scripts/lib" "$tree/src/deep" "$tree/build-notes"
  cp "$project/scripts/lib/release-files.sh" "$tree/scripts/lib/"
  echo one >"$tree/one.txt"
  # First in bytes' order, last in a user's locale.
  echo capital >"$tree/Zed.txt"
  echo "two words" >"$tree/src/deep/file with spaces.cpp"
  # A folder named like a build folder but holding no CMakeCache.txt is the
  # release's own.
  echo kept >"$tree/build-notes/notes.md"
  released="Zed.txt
build-notes/notes.md
one.txt
scripts/lib/release-files.sh
src/deep/file with spaces.cpp"
}

teardown() {
  helper_teardown
}

listed() { run_script bash "$tree/scripts/lib/release-files.sh" "$tree"; }

# Listed the same, in bytes' order, in a user's locale too, where one is at
# hand.
listed_in_any_locale() {
  listed
  status_is 0
  equal "$output" "$released"
  user_locale || return 0
  run_script env LC_ALL="$user_locale" bash "$tree/scripts/lib/release-files.sh" "$tree"
  status_is 0
  equal "$output" "$released"
}

@test "a checkout: the tracked files, sorted as bytes are in any locale, without untracked or ignored ones" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$tree" init -q
  git -C "$tree" add -A
  echo untracked >"$tree/untracked.txt"
  mkdir "$tree/build" && touch "$tree/build/CMakeCache.txt" "$tree/build/zendrith"
  echo ignored >"$tree/ignored.log"
  echo '*.log' >"$tree/.git/info/exclude"
  listed_in_any_locale
  # The same checkout, reached through a symbolic link.
  ln -s "$tree" "$work/linked"
  run_script bash "$work/linked/scripts/lib/release-files.sh" "$work/linked"
  status_is 0
  equal "$output" "$released"
}

@test "an unpacked release, built: every file but those of its build folders and of .git, sorted as bytes are in any locale" {
  local folder
  for folder in build "build with spaces" src/out; do
    mkdir -p "$tree/$folder/CMakeFiles"
    touch "$tree/$folder/CMakeCache.txt" "$tree/$folder/zendrith" "$tree/$folder/CMakeFiles/rules.make"
  done
  mkdir -p "$tree/.git" && touch "$tree/.git/HEAD"
  listed_in_any_locale
}

@test "no ROOT: the tree the script is in, from any folder, by either path, also under CDPATH, as is a ROOT named relatively; more than one: the usage line, status 2" {
  local way
  cd "$work" || return
  for way in absolute relative; do
    started_by "$way" tree/scripts/lib/release-files.sh
    run_script "${started[@]}"
    status_is 0
    equal "$output" "$released"
  done
  run_script "${started[@]}" tree
  status_is 0
  equal "$output" "$released"
  run_script --apart bash "$tree/scripts/lib/release-files.sh" "$tree" "$tree"
  status_is 2
  equal "$stderr" "usage: release-files.sh [ROOT]"
  equal "$output" ""
}
