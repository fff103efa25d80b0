#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# The README's two installs from a built build folder (ZENDRITH_BUILD), each
# with its removal: a user's into ~/.local, needing no root, and the system's
# into a prefix whose folders are there already, as /usr/local's are. Between
# the install and its removal the same build folder installs elsewhere and
# stages a package's install, writing over its own install manifest; the
# removal must still take exactly what its install put into its prefix, and
# the folders it made, and touch nothing else.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  [ -f "${ZENDRITH_BUILD:-}/cmake_install.cmake" ] || skip "ZENDRITH_BUILD names no configured build folder"
  [ -x "$ZENDRITH_BUILD/zendrith" ] || skip "the viewer is not built in $ZENDRITH_BUILD"
  helper_setup
  build=$ZENDRITH_BUILD
  # The removal, within its prefix, as the README gives it for both installs.
  record=$(sed -n 's|^ *sh ~/\.local/\([^ ]*\) .*|\1|p' "$project/README.md")
  [ -n "$record" ] || { echo "the README gives no removal for ~/.local"; return 1; }
  grep -q "^ *sudo sh /usr/local/$record " "$project/README.md" ||
    { echo "the README gives no removal for /usr/local at $record"; return 1; }
  # What the tests make themselves, open; the installs have a umask of their
  # own.
  umask 022
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

# Every file and folder under the folders given, with its mode.
listing() { find "$@" -printf '%M %p\n' | LC_ALL=C sort; }

# Installs the build folder into the prefix given, as a user under the
# closest umask there is would.
install_into() { # prefix, then further variables for the install
  local prefix=$1
  shift
  (umask 077 && env "$@" cmake --install "$build" --prefix "$prefix") >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; return 1; }
}

# The build folder installs elsewhere and stages a package's install.
install_elsewhere() {
  install_into "$work/elsewhere"
  install_into /usr DESTDIR="$work/staged"
  others=$(listing "$work/elsewhere" "$work/staged")
}

# What a removal must leave: its prefix as before the install, and the
# others as they were.
removal_restores() { # the listing before the install, the prefix's folders
  local before=$1
  shift
  equal "$(listing "$@")" "$before"
  equal "$(listing "$work/elsewhere" "$work/staged")" "$others"
}

@test "a user's install into ~/.local, its folders and files beside others': the README's removal takes back exactly it" {
  # A home whose name a shell would split and unquote.
  local home="$work/home of o'brien \$HOME" before
  mkdir -p "$home/.local/bin" "$home/.local/share/applications" "$home/.config"
  echo other >"$home/.local/bin/other-tool"
  echo other >"$home/.local/share/applications/other.desktop"
  before=$(listing "$home")
  install_into "$home/.local"
  [ -x "$home/.local/bin/zendrith" ] && [ -f "$home/.local/share/man/man1/zendrith.1.gz" ]
  install_elsewhere
  [ ! -e "$work/staged/usr/$record" ] || { echo "a staged install made a record"; return 1; }
  [ ! -e "$work/staged/usr/${record%/*}" ] || { echo "a staged install made the record's folder"; return 1; }
  local files
  files=$(($(listing "$home" | grep -c '^-') - $(grep -c '^-' <<<"$before")))
  run_script env HOME="$home" sh "$home/.local/$record"
  status_is 0
  equal "$output" "removed $files files"
  removal_restores "$before" "$home"
}

@test "a system install into a prefix whose folders are there, made twice: the README's removal leaves the prefix as it was" {
  local prefix="$work/usr/local" before
  mkdir -p "$prefix/bin" "$prefix/share/man" "$prefix/lib" "$prefix/share/applications"
  echo other >"$prefix/share/applications/other.desktop"
  chmod 2775 "$prefix/share/man"
  before=$(listing "$work/usr")
  install_into "$prefix"
  install_elsewhere
  # An upgrade: the second install finds the folders that the first made.
  install_into "$prefix"
  run_script sh "$prefix/$record"
  status_is 0
  removal_restores "$before" "$work/usr"
}

@test "two installs into a prefix that is not there: the removal takes the prefix and the folders above it that the first made" {
  install_into "$work/new/prefix"
  install_into "$work/new/prefix"
  run_script sh "$work/new/prefix/$record"
  status_is 0
  [ ! -e "$work/new" ] || { listing "$work/new"; return 1; }
}

@test "what an install made, into a prefix or staged, is open to every user; a folder it made that now holds another's file stays, with that file" {
  local prefix="$work/prefix" before
  mkdir -p "$prefix"
  install_into "$prefix"
  # Under umask 077 all the same: folders 0755, files 0644, the program 0755.
  equal "$(listing "$prefix/bin" "$prefix/share" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--)$/')" \
    "-rwxr-xr-x $prefix/bin/zendrith"
  install_elsewhere
  # And so is a package's staged install, every folder of it made there.
  equal "$(listing "$work/staged" | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--)$/')" \
    "-rwxr-xr-x $work/staged/usr/bin/zendrith"
  echo other >"$prefix/share/applications/other.desktop"
  run_script sh "$prefix/$record"
  status_is 0
  equal "$(listing "$prefix")" "$(printf '%s\n' "drwxr-xr-x $prefix" "drwxr-xr-x $prefix/share" \
    "drwxr-xr-x $prefix/share/applications" "-rw-r--r-- $prefix/share/applications/other.desktop" |
    LC_ALL=C sort)"
}

@test "a prefix whose path holds a ';', a '[', a ']', a backslash or a control character, which CMake's lists cannot carry: refused, nothing installed, nothing beside it touched" {
  local prefix before
  # A file of the user's where a ';' would cut the prefix's path.
  echo mine >"$work/a"
  mkdir "$work/a b"
  before=$(listing "$work")
  for prefix in "$work/a;b" "$work/a b/c[d" "$work/a b/c]d" "$work/a b/c\\d" "$work/a b/line"$'\n'"break" \
    "$work/a b/c"$'\r'"d" "$work/a b/c"$'\e'"]0;t"$'\a' "$work/a b/c"$'\t'"d" "$work/a b/c"$'\177'"d"; do
    if install_into "$prefix"; then
      echo "installed into $prefix"
      return 1
    fi
    # CMake wraps its message's lines.
    tr -s ' \n' '  ' <"$work/install.log" | grep -qF "which CMake's lists cannot carry: nothing is installed" ||
      { cat "$work/install.log"; return 1; }
    rm "$work/install.log"
    equal "$(listing "$work")" "$before"
  done
}

@test "a relative prefix, which the removal could not find again: refused at once, nothing installed" {
  local limit limit_said prefix
  scaled_wait limit 120
  mkdir "$work/here"
  for prefix in rel ./rel; do
    status=0
    (cd "$work/here" && timeout "$limit" cmake --install "$build" --prefix "$prefix") >"$work/install.log" 2>&1 ||
      status=$?
    [ "$status" -ne 124 ] || { echo "still installing into $prefix after $limit_said"; return 1; }
    [ "$status" -ne 0 ] || { echo "installed into $prefix"; return 1; }
    tr -s ' \n' '  ' <"$work/install.log" | grep -qF "\"$prefix\", is no full path: nothing is installed" ||
      { cat "$work/install.log"; return 1; }
    empty_folder "$work/here"
  done
}

@test "a second install over an old record: a link in its place is replaced, not followed; of its lines only the paths in the prefix stay, quoted anew" {
  local prefix=$work/prefix record
  install_into "$prefix"
  record=$(find "$prefix" -name uninstall.sh)
  # The link's target reads as a record, which is not taken for the old one.
  echo "remove '$prefix/linked'" >"$work/target"
  mv "$record" "$work/old-record"
  ln -s "$work/target" "$record"
  install_into "$prefix"
  equal "$(cat "$work/target")" "remove '$prefix/linked'"
  [ -f "$record" ] && [ ! -L "$record" ] || { ls -l "$record"; return 1; }
  ! grep -q linked "$record" || { cat "$record"; return 1; }
  # An old record with lines of another's making.
  mkdir "$work/theirs"
  echo theirs >"$work/theirs/file"
  echo mine >"$prefix/extra"
  cat "$work/old-record" - >"$record" <<EOF
touch '$work/injected'
remove '$work/theirs/file'
remove '$prefix/../theirs/file'
remove '$prefix/extra'; touch '$work/injected'
rmdir -- '$work/theirs' 2>/dev/null || :
remove '$prefix/extra'
EOF
  install_into "$prefix"
  equal "$(grep -c "theirs\|injected" "$record")" 0
  grep -qxF "remove '$prefix/extra'" "$record" || { cat "$record"; return 1; }
  # A file of the install's that has become a link to nothing goes too.
  rm "$prefix/bin/zendrith"
  ln -s "$work/gone" "$prefix/bin/zendrith"
  sh "$record" >/dev/null
  [ ! -e "$work/injected" ] && [ -f "$work/theirs/file" ] && [ ! -e "$prefix/extra" ] || { ls -R "$work"; return 1; }
  [ ! -L "$prefix/bin/zendrith" ] || { ls -l "$prefix/bin"; return 1; }
}
