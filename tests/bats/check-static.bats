#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/check-static.sh on a small copy of the project: the house style
# files, the scripts, the desktop entry, the icons and a few lines of C++ and
# shell of its own, with a build folder holding the metainfo and the manual
# page that the build made and a compilation database for the C++. The real
# tools judge it, clean and then with one finding of each kind put in; then
# each of the other checks stood in for by one that finds something.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  local tool
  for tool in clang-format:clang-format clang-tidy:clang-tidy cppcheck:cppcheck \
    shellcheck:shellcheck desktop-file-validate:desktop-file-utils appstreamcli:appstream \
    man:man-db mandoc:mandoc rsvg-convert:librsvg2-bin; do
    command -v "${tool%:*}" >/dev/null || skip "${tool%:*} is missing (Debian package ${tool#*:})"
  done
  [ -e "$project/build/data/zendrith.1" ] || [ -n "${ZENDRITH_BUILD:-}" ] ||
    skip "no build folder with the manual page and metainfo (ZENDRITH_BUILD)"
  local made=${ZENDRITH_BUILD:-$project/build}
  helper_setup
  fixture=$work/project
  build=$work/build
  mkdir -p "$fixture/scripts/lib" "$fixture/data/icons" "$fixture/shell" "$fixture/scene" \
    "$fixture/tests" "$fixture/bench" "$build/data"
  cp "$project/.clang-format" "$project/.clang-tidy" "$fixture/"
  cp "$project"/scripts/{check-static.sh,make-icons.sh} "$fixture/scripts/"
  cp "$project"/scripts/lib/{release-files.sh,cppcheck-checks.txt,apart.sh,wait-scale.sh} "$fixture/scripts/lib/"
  cp "$project/data/zendrith.desktop" "$project/data/zendrith.svg" "$fixture/data/"
  cp "$project"/data/icons/*.png "$fixture/data/icons/"
  cp "$made"/data/*.metainfo.xml "$made/data/zendrith.1" "$build/data/"
  printf '%s\n' '// SPDX-License-Identifier: MIT' '#pragma once' '' 'int twice(int x);' \
    >"$fixture/scene/twice.h"
  printf '%s\n' '// SPDX-License-Identifier: MIT' '#include "scene/twice.h"' '' \
    'int twice(int x) { return 2 * x; }' >"$fixture/scene/twice.cpp"
  for folder in shell tests bench; do
    printf '%s\n' '// SPDX-License-Identifier: MIT' '#include "scene/twice.h"' '' \
      "int ${folder}Four() { return twice(2); }" >"$fixture/$folder/$folder.cpp"
  done
  compilation_database
  # Shell files of each kind that the checks must find.
  printf '%s\n' '#!/bin/sh' '# SPDX-License-Identifier: MIT' 'echo one' >"$fixture/scripts/run-me"
  printf '%s\n' '# SPDX-License-Identifier: MIT' '# shellcheck shell=bash' 'echo two' \
    >"$fixture/scripts/sourced"
  printf '%s\n' '#!/usr/bin/env bats' '# SPDX-License-Identifier: MIT' \
    '@test "three" { echo three; }' >"$fixture/tests/three.bats"
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

# The fixture's sources, and any other named; each compiler argument apart,
# so that paths may hold spaces.
compilation_database() { # further sources
  local file entries=()
  for file in scene/twice.cpp shell/shell.cpp tests/tests.cpp bench/bench.cpp "$@"; do
    entries+=("{\"directory\": \"$fixture\", \"file\": \"$fixture/$file\",
  \"arguments\": [\"c++\", \"-std=c++17\", \"-I$fixture\", \"-c\", \"$fixture/$file\", \"-o\", \"/dev/null\"]}")
  done
  (IFS=,; echo "[${entries[*]}]") >"$build/compile_commands.json"
}

check_static() {
  script_timeout=60 run_script bash "$fixture/scripts/check-static.sh" "$build"
}

@test "a clean tree passes, every kind of shell file checked; each check says its count, its tool's version and what it reads, clang-tidy each source as it goes" {
  # A file sourced that is no shell file of its own is followed, so that
  # what it sets counts as set.
  echo 'shared=1' >"$fixture/scripts/values"
  # shellcheck disable=SC2016 # for the fixture's script
  printf '%s\n' '# shellcheck source=scripts/values' '. "$(dirname "$0")/values"' 'echo "$shared"' >>"$fixture/scripts/run-me"
  check_static
  status_is 0
  equal "${lines[${#lines[@]} - 1]}" "static checks: nothing found, in 8 checks"
  # The three above, and the four scripts copied.
  said "== 4/8 shellcheck $(shellcheck --version | sed -n 's/^version: //p'): 8 shell files"
  local tool version
  for tool in clang-format clang-tidy cppcheck; do
    version=$("$tool" --version | grep -m 1 -oE '[0-9]+\.[0-9]+(\.[0-9]+)?')
    [ -n "$version" ] || { echo "$tool gave no version"; return 1; }
    said "$tool $version: "
  done
  said "== 1/8 clang-format $(clang-format --version | grep -m 1 -oE '[0-9]+\.[0-9]+(\.[0-9]+)?'): the house style of 5 sources and headers"
  said "== 2/8 clang-tidy "
  local source index=0
  for source in bench/bench.cpp scene/twice.cpp shell/shell.cpp tests/tests.cpp; do
    index=$((index + 1))
    said "
clang-tidy $index/4 $source
"
  done
  said "== 8/8 rsvg-convert "
}

@test "a source or header that clang-format would change fails the checks" {
  local file
  for file in shell/shell.cpp scene/twice.h; do
    cp "$fixture/$file" "$work/saved"
    # A declaration alone, which nothing but the style finds fault with.
    echo 'int  badlyFormatted( int x );' >>"$fixture/$file"
    check_static
    status_is 1
    said "$file"
    not_said "nothing found"
    cp "$work/saved" "$fixture/$file"
  done
}

@test "a clang-tidy finding fails the checks" {
  printf '%s\n' 'int *nothing() { return 0; }' >>"$fixture/bench/bench.cpp"
  check_static
  status_is 1
  said "modernize-use-nullptr"
  not_said "nothing found"
  equal "${lines[${#lines[@]} - 1]}" "static checks: found faults, by clang-tidy"
}

@test "a cppcheck error fails the checks, in each folder of the C++" {
  local folder file
  for folder in shell scene tests bench; do
    file=$(find "$fixture/$folder" -name '*.cpp' | head -n 1)
    cp "$file" "$work/kept.cpp"
    printf '%s\n' 'int outOfBounds() {' '    int a[2] = {1, 2};' '    return a[5];' '}' >>"$file"
    check_static
    status_is 1
    said "arrayIndexOutOfBounds"
    not_said "nothing found"
    # Counted, so not among those not counted.
    not_said "not counted"
    mv "$work/kept.cpp" "$file"
  done
}

@test "a ShellCheck warning in any kind of shell file fails the checks" {
  local file
  for file in scripts/run-me scripts/sourced tests/three.bats scripts/make-icons.sh; do
    cp "$fixture/$file" "$work/saved"
    # SC2034, of severity warning: a variable set and never used.
    echo 'unused_here=1' >>"$fixture/$file"
    check_static
    status_is 1
    said "$file"
    said "SC2034"
    not_said "nothing found"
    cp "$work/saved" "$fixture/$file"
  done
}

@test "a ShellCheck note fails the checks with the ShellCheck they were made clean for, and not with a newer one" {
  # SC2086, a note: an unquoted expansion.
  # shellcheck disable=SC2016 # the note is the point
  echo 'echo $HOME' >>"$fixture/scripts/run-me"
  # The real ShellCheck, saying it is the version the files are clean for,
  # then a newer one, whatever this release's is.
  local real
  real=$(command -v shellcheck)
  stand_in shellcheck "[ \"\$1\" != --version ] || { echo 'version: 0.9.0'; exit 0; }
exec '$real' \"\$@\""
  check_static
  status_is 1
  said "SC2086"
  not_said "not counted"
  stand_in shellcheck "[ \"\$1\" != --version ] || { echo 'version: 99.0.0'; exit 0; }
exec '$real' \"\$@\""
  check_static
  status_is 0
  said "not counted, notes of ShellCheck 99.0.0:"
  said "SC2086"
  said "nothing found"
  # A warning counts whatever the version.
  echo 'unused_here=1' >>"$fixture/scripts/run-me"
  check_static
  status_is 1
  not_said "nothing found"
}

@test "each other check that finds something fails the checks, and the checks after it still run" {
  local case tool
  # The tool, then what its stand-in does.
  local cases=(
    "desktop-file-validate|echo 'error: bad entry'; exit 1"
    "desktop-file-validate|echo 'hint: value does not contain a registered main category'"
    "appstreamcli|echo 'E: bad metainfo'; exit 1"
    "man|echo 'warning: bad page' >&2"
    "mandoc|echo 'mandoc: WARNING: bad page'; exit 2"
    "rsvg-convert|exit 1"
    "cppcheck|echo 'error nullPointer shell/shell.cpp:1: a null pointer'"
    "cppcheck|echo 'warning uninitMemberVar shell/shell.cpp:1: a chosen check'"
    "clang-tidy|exit 1"
    "clang-format|exit 1"
    "shellcheck|exit 1"
    "shellcheck|exit 2"
  )
  for case in "${cases[@]}"; do
    tool=${case%%|*}
    stand_in "$tool" "${case#*|}"
    check_static
    status_is 1
    not_said "nothing found"
    # The icons come last.
    said "icons: every PNG matches the SVG" || [ "$tool" = rsvg-convert ]
    rm "$stand_ins/$tool"
  done
}

@test "a real warning from man about the manual page fails the checks, and is shown" {
  # mandoc would find this one too; stood in for, man alone must.
  stand_in mandoc 'exit 0'
  sed -i '0,/^\.SH/s//.XY oops\n.SH/' "$build/data/zendrith.1"
  check_static
  status_is 1
  # groff 1.24 calls it a name, where earlier ones call it a macro.
  said ": warning: "
  said " 'XY' not defined"
  not_said "nothing found"
}

@test "the chosen cppcheck checks hold every one of cppcheck 2.10 of severity warning, style, performance or portability" {
  [ "$(cppcheck --version)" = "Cppcheck 2.10" ] || skip "the list is checked against cppcheck 2.10, not $(cppcheck --version)"
  # Less the one on dynamic exception lists, and useStlAlgorithm, which the
  # script suppresses outright.
  equal "$(cppcheck --errorlist | sed -nE 's/.* id="([^"]*)" severity="(warning|style|performance|portability)".*/\1/p' |
    grep -vxE 'unhandledException[[:alpha:]]+|useStlAlgorithm' | LC_ALL=C sort |
    LC_ALL=C comm -23 - <(grep -v '^#' "$project/scripts/lib/cppcheck-checks.txt" | LC_ALL=C sort))" ""
}

@test "a cppcheck finding of a check not chosen is shown but fails nothing" {
  stand_in cppcheck "echo 'style someNewCheck shell/shell.cpp:1: a new check'"
  check_static
  status_is 0
  said "not counted, their checks not chosen:
style someNewCheck shell/shell.cpp:1: a new check"
}

@test "no build folder, or not a folder: the usage, status 2" {
  local arguments
  for arguments in "" "$work/nonexistent" "$build $build"; do
    # shellcheck disable=SC2086 # none, one or two arguments
    run_script --apart bash "$fixture/scripts/check-static.sh" $arguments
    status_is 2
    equal "$stderr" "usage: check-static.sh BUILD_FOLDER"
    equal "$output" ""
  done
}

@test "run by a relative path, with CDPATH exported and spaces in the folders and a file's name: a clean tree passes, and that file's finding fails it" {
  mv "$fixture" "$work/a project"
  fixture="$work/a project"
  mv "$build" "$work/a build"
  build="$work/a build"
  cp "$fixture/scene/twice.cpp" "$fixture/scene/twice again.cpp"
  sed -i 's/twice(int x) {/twiceAgain(int x) {/' "$fixture/scene/twice again.cpp"
  compilation_database "scene/twice again.cpp"
  # Each folder's name also found through CDPATH, where cd prints it.
  mkdir -p "$work/elsewhere/a project/scripts" "$work/elsewhere/a build"
  cd "$work" || return
  script_timeout=60 run_script env CDPATH="$work/elsewhere:." bash "a project/scripts/check-static.sh" "a build"
  status_is 0
  said "static checks: nothing found"
  printf '%s\n' 'int *nothing() { return 0; }' >>"$fixture/scene/twice again.cpp"
  script_timeout=60 run_script env CDPATH="$work/elsewhere:." bash "a project/scripts/check-static.sh" "a build"
  status_is 1
  said "twice again.cpp"
  said "modernize-use-nullptr"
}
