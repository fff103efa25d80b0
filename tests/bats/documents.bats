#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# What README.md and the pages in docs/ state that the code also holds, read
# from the code: the folders each folder's code may include from; the
# window's class and the longest instance it carries, the help's stream, the
# viewer's build folder, the install's record and its folders' mode (in the
# manual too); the benchmark's resolutions; the rate's and the resolution's
# starts and limits, the highest elevation, the keys and Escape's status; the
# files and folders they name; the bats files that docs/testing.md describes; its example of a test
# that did not run; the purposes of install-deps.sh and the packages named;
# the keys' starting states; the scripts' options and steadiness.sh's
# defaults; the release's tag and tarball names; the labels, those the quick
# suite leaves out and the package build's ctest options; the .deb's name;
# the tools' commands of debian.sh's steps and its folders' modes.
# And what no page may hold, being true only on the day it was written: test
# counts, run times, dated results, commit ids. Last, the CHANGELOG's latest
# entry is not dated before any change to it.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  pages=("$project/README.md")
  local page
  for page in "$project"/docs/*.md; do
    pages+=("$page")
  done
}

# The packaging, debian/, is the project's where its checkout tracks it. The
# release tarball holds none, and a debian/ put beside it is a packager's
# own, of which the pages say nothing: what they say of debian/ is checked
# in a checkout alone.
projects_packaging() {
  git -C "$project" ls-files --error-unmatch debian/control >/dev/null 2>&1 ||
    skip "no debian/ of the project's here (a release tarball holds none; one beside it is a packager's own)"
}

# A page's text on one line, its spaces and line breaks each one space, so
# that a sentence reads the same wherever its lines break.
text() { tr '\n' ' ' <"$1" | tr -s ' '; }

# A setting's value in the code: the initialiser of NAME, less a float's f
# and a whole number's .0.
code_value() { # NAME, files
  local name=$1 value
  shift
  value=$(sed -n "s/^\(constexpr \)\{0,1\}\(float\|int\) $name = \([-0-9.]*\)f\{0,1\};$/\3/p" "$@")
  [ -n "$value" ] || { echo "no value for $name in $*" >&2; return 1; }
  echo "${value%.0}"
}

# Fails, naming the page, unless its text holds the words given.
page_says() { # page, words
  [[ "$(text "$1")" == *"$2"* ]] || { echo "$(basename "$1") does not say: $2"; return 1; }
}

@test "the rate's and the resolution's starts and limits, the highest elevation and the icon's sizes are the code's" {
  local settings=$project/scene/settings.cpp keyboard=("$project"/shell/keyboard.{cpp,h})
  local rate low high resolution fewest most elevation
  rate=$(code_value moveRate "$settings")
  low=$(code_value minMoveRate "${keyboard[@]}")
  high=$(code_value maxMoveRate "${keyboard[@]}")
  resolution=$(code_value capResolution "$settings")
  fewest=$(code_value minCapResolution "${keyboard[@]}")
  most=$(code_value maxCapResolution "${keyboard[@]}")
  elevation=$(code_value maxElevation "${keyboard[@]}")
  page_says "$project/README.md" "The rate of movement starts at $rate° and stays within $low° and $high°."
  page_says "$project/README.md" "it starts at $resolution and stays within $fewest and $most."
  page_says "$project/README.md" "| Up, Down | raise or lower the eye, up to $elevation° either way |"
  page_says "$project/docs/testing.md" "up to the highest resolution (M = $most,"
  # The icon's sizes are the PNGs in data/icons, each named for its size.
  local sizes
  sizes=$(for png in "$project"/data/icons/*x*.png; do png=${png##*/}; echo "${png%%x*}"; done | sort -n)
  page_says "$project/README.md" "PNGs from $(head -n 1 <<<"$sizes") to $(tail -n 1 <<<"$sizes") pixels"
}

@test "the README's keys are the code's, and Escape's status is the one it exits with" {
  local keys=$project/shell/keyboard.cpp documented code status
  # The first column of the table of keys, each key a line, named as in the
  # code: a character in quotes, Escape by its code, an arrow by GLUT's name.
  documented=$(awk '/^\| Key \|/ { table = 1; next } table && !/^\|/ { exit }
    table && !/^\|---/ { split($0, cells, "|"); print cells[2] }' "$project/README.md" |
    tr ',' '\n' | sed 's/^ *//; s/ *$//' | sed '/^$/d' |
    sed "s/^\(Left\|Right\|Up\|Down\)$/GLUT_KEY_\U\1/; s/^Escape$/27/; s/^.$/'&'/" | LC_ALL=C sort)
  code=$(sed -n "s/^ *{\(27\|'.'\|GLUT_KEY_[A-Z]*\), .*/\1/p" "$keys" | LC_ALL=C sort)
  equal "$documented" "$code"
  status=$(sed -n 's/^void quit() { std::exit(\([0-9]*\)); }$/\1/p' "$keys")
  [ -n "$status" ] || { echo "no quit() in $keys"; return 1; }
  page_says "$project/README.md" "| Escape | quit, with exit status $status "
  # Closing the window is GLUT's own exit: the status the manual gives it,
  # which the window tests hold the viewer to.
  local closed
  closed=$(sed -n '/^\.B [0-9]*$/{N;s/^\.B \([0-9]*\)\nThe window was closed through the window manager\.$/\1/p}' \
    "$project/data/zendrith.1.in")
  [ -n "$closed" ] || { echo "the manual gives no status for closing the window"; return 1; }
  page_says "$project/README.md" "(closing the window quits with $closed)"
}

# Fails, naming each, where a file or folder the pages name in the project
# is missing; those in debian/ where the first argument is "debian", the
# others where it is "rest".
named_files_exist() { # debian|rest
  wanted() { if [[ $2 == debian || $2 == debian/* ]]; then [ "$1" = debian ]; else [ "$1" = rest ]; fi; }
  local top page token path missing=()
  # The release's own top-level files and folders; a name that begins with
  # one of them is a path in the project.
  top=$(bash "$project/scripts/lib/release-files.sh" "$project" | cut -d/ -f1 | sort -u)
  for page in "${pages[@]}"; do
    # Code spans, their first word; and the targets of links, less anchors.
    while IFS= read -r token; do
      path=${token%% *}
      path=${path%/}
      grep -qxF -- "${path%%/*}" <<<"$top" || continue
      wanted "$1" "$path" || continue
      compgen -G "$project/$path" >/dev/null || missing+=("$(basename "$page"): $path")
    done < <(grep -o "\`[^\`]*\`" "$page" | tr -d "\`")
    while IFS= read -r token; do
      path=${token%%#*}
      [ -n "$path" ] || continue
      wanted "$1" "${path#../}" || continue
      [ -e "$(dirname "$page")/$path" ] || missing+=("$(basename "$page"): $path")
    done < <(grep -o '](\([^):]*\))' "$page" | sed 's/^](//; s/)$//')
  done
  [ ${#missing[@]} -eq 0 ] || { printf 'named, and not there: %s\n' "${missing[@]}"; return 1; }
}

@test "every file and folder the pages name in the project exists" {
  named_files_exist rest
}

@test "every file and folder the pages name in debian/ exists" {
  projects_packaging
  named_files_exist debian
}

@test "each folder's code includes only from itself and the folders below it, as the README says" {
  # The folders each code folder may include from, below it.
  local -A below=([shell]="scene" [bench]="scene" [tests]="shell scene bench" [scene]="" [tools]="")
  local folder file line name wrong=() said=() others
  for folder in shell bench tests scene tools; do
    others=${below[$folder]}
    if [ -n "$others" ]; then
      # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
      others=$(sed -E 's|([a-z]+)|`\1/`|g; s/ ([^ ]+)$/ and \1/; s/` `/`, `/g' <<<"$others")
      said+=("\`$folder/\` from $others")
    fi
    for file in "$project/$folder"/*.cpp "$project/$folder"/*.h; do
      [ -e "$file" ] || continue
      while IFS= read -r line; do
        name=${line#\#include \"}
        name=${name%\"*}
        # A bare name is its own folder's file; any other names its folder.
        if [[ $name != */* ]]; then
          [ -e "$project/$folder/$name" ] || wrong+=("$folder/${file##*/}: $name is not in $folder/")
        elif [ "${name%%/*}" != "$folder" ] && [[ " ${below[$folder]} " != *" ${name%%/*} "* ]]; then
          wrong+=("$folder/${file##*/}: $name is not below $folder/")
        elif [ ! -e "$project/$name" ]; then
          wrong+=("$folder/${file##*/}: $name is not there")
        fi
      done < <(grep -E '^#include "' "$file")
    done
    # Nor does its CMakeLists.txt take a source from above it.
    [ ! -e "$project/$folder/CMakeLists.txt" ] || while IFS= read -r name; do
      [[ " $folder ${below[$folder]} " == *" $name "* ]] ||
        wrong+=("$folder/CMakeLists.txt: takes from $name/")
    done < <(grep -oE '\$\{(PROJECT|CMAKE)_SOURCE_DIR\}/(shell|scene|bench|tests|tools)/' \
      "$project/$folder/CMakeLists.txt" | sed -E 's|.*\}/||; s|/$||')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
  local joined
  joined=$(printf '%s; ' "${said[@]}")
  page_says "$project/README.md" "A folder's code includes only from itself and the folders below it: \
$joined\`scene/\` and \`tools/\` from no other."
}

@test "the benchmark's resolutions, and those its baseline is checked at, are frame_bench's" {
  local bench=$project/bench/frame_bench.cpp resolutions checked
  resolutions=$(sed -n 's/^ *for (const int m : {\([0-9, ]*\)})$/\1/p' "$bench")
  checked=$(sed -n 's/^ *if (c\.resolution > \([0-9]*\))$/\1/p' "$bench")
  [ -n "$resolutions" ] && [ -n "$checked" ] || { echo "no resolutions in $bench"; return 1; }
  # 6, 100, 1000 as the page writes them: 6, 100 and 1000.
  page_says "$project/docs/benchmark.md" "at cap resolutions M = ${resolutions%, *} and ${resolutions##*, } ("
  # The baseline is checked at every resolution up to the one it skips past.
  local at=() m
  for m in ${resolutions//,/ }; do [ "$m" -gt "$checked" ] || at+=("$m"); done
  [ "${#at[@]}" -eq 2 ] || { echo "the baseline is checked at ${at[*]}, not at two resolutions"; return 1; }
  page_says "$project/docs/benchmark.md" "at the two lower resolutions"
  [ "$m" -gt "$checked" ] || { echo "the highest resolution, $m, is checked too"; return 1; }
  page_says "$project/docs/benchmark.md" "M = $m's frame is too large for its buffer"
}

@test "the window's class and its instance's limit, the help's stream, the viewer's build folder, the install's record and its folders' mode, as the README and the manual give them, are the code's" {
  local manual=$project/data/zendrith.1.in identity=$project/shell/window_identity.cpp class limit
  # The class, which the desktop entry names for a dock to match too.
  class=$(sed -n 's/^const char viewerClass\[\] = "\(.*\)";$/\1/p' "$identity")
  [ -n "$class" ] || { echo "no class in $identity"; return 1; }
  page_says "$project/README.md" "the window carries the class \`$class\`"
  page_says "$manual" "The class itself is always .BR $class ."
  equal "$(sed -n 's/^StartupWMClass=//p' "$project/data/zendrith.desktop")" "$class"
  # libX11 sets no class at all where the instance and the class reach
  # 65535 bytes together, so an instance that long is given up, as
  # window_test holds the viewer to.
  limit=$((65535 - ${#class}))
  page_says "$manual" "too long for the X library to carry beside the class (${limit%???},${limit: -3} bytes or more)"
  # The help's stream.
  local stream
  stream=$(sed -n 's/^ *std::fputs(helpText, \(stdout\|stderr\));$/\1/p' "$project/shell/main.cpp")
  case $stream in
    stdout) stream="standard output" ;;
    stderr) stream="standard error" ;;
    *) echo "shell/main.cpp prints no help"; return 1 ;;
  esac
  page_says "$manual" "At start the viewer prints a short list of the keys on $stream."
  # run.sh's build folder.
  local folder
  # shellcheck disable=SC2016 # the script's own variable, as it is written
  folder=$(sed -n 's|^build="$root/\([^"/]*\)"$|\1|p' "$project/scripts/run.sh")
  [ -n "$folder" ] || { echo "scripts/run.sh names no build folder"; return 1; }
  page_says "$project/README.md" "builds the viewer in \`$folder/\` and opens its window"
  page_says "$project/README.md" "The program itself is \`$folder/zendrith\`."
  # The install's record, and the mode of the folders the install makes, in
  # octal from the permissions CMake gives them.
  local record mode=0 permission
  # shellcheck disable=SC2016 # CMake's variables, as they are written
  record=$(sed -n 's|^set(script "${CMAKE_INSTALL_PREFIX}/${zendrith_record_folder}/\(.*\)")$|\1|p' \
    "$project/data/uninstall-record.cmake")
  [ -n "$record" ] || { echo "data/uninstall-record.cmake writes no record"; return 1; }
  page_says "$project/README.md" "It also writes \`share/zendrith/$record\`"
  page_says "$project/README.md" "sh ~/.local/share/zendrith/$record "
  while read -r permission; do
    case $permission in
      OWNER_READ) mode=$((mode | 0400)) ;; OWNER_WRITE) mode=$((mode | 0200)) ;; OWNER_EXECUTE) mode=$((mode | 0100)) ;;
      GROUP_READ) mode=$((mode | 040)) ;; GROUP_WRITE) mode=$((mode | 020)) ;; GROUP_EXECUTE) mode=$((mode | 010)) ;;
      WORLD_READ) mode=$((mode | 04)) ;; WORLD_WRITE) mode=$((mode | 02)) ;; WORLD_EXECUTE) mode=$((mode | 01)) ;;
    esac
  done < <(sed -n '/DIRECTORY_PERMISSIONS/,/)$/p' "$project/CMakeLists.txt" | grep -oE '(OWNER|GROUP|WORLD)_[A-Z]+')
  [ "$mode" -ne 0 ] || { echo "CMakeLists.txt opens no folder the install makes"; return 1; }
  page_says "$project/README.md" "The folders it makes are open to every user ($(printf '%04o' "$mode")), whatever the umask."
}

@test "the README's manual before installing is the page the build makes" {
  local page
  page=$(sed -n 's/^configure_file(zendrith\.1\.in \([^ ]*\) @ONLY)$/\1/p' "$project/data/CMakeLists.txt")
  [ -n "$page" ] || { echo "data/CMakeLists.txt makes no manual page"; return 1; }
  page_says "$project/README.md" "cmake -S . -B build-install -DBUILD_TESTING=OFF"
  page_says "$project/README.md" "man -l build-install/data/$page "
}

@test "docs/testing.md describes every bats file in tests/bats/, and no other" {
  local described present file
  # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
  described=$(grep -oE '`[a-z0-9-]+\.bats`' "$project/docs/testing.md" | tr -d '`' | LC_ALL=C sort -u)
  present=$(for file in "$project"/tests/bats/*.bats; do basename "$file"; done | LC_ALL=C sort)
  equal "$described" "$present"
}

@test "the example of a test that did not run is one the suite has, with the reason it gives" {
  local examples example name reason
  examples=$(sed -n 's/^    Skipped: //p' "$project/docs/testing.md")
  [ -n "$examples" ] || { echo "docs/testing.md shows no test that did not run"; return 1; }
  while IFS= read -r example; do
    name=${example%%: *}
    reason=${example#*: }
    grep -qE "^TEST(_F)?\\(${name%%.*}, ${name#*.}\\)" "$project"/tests/*.cpp ||
      grep -qF "NAME $name" "$project/tests/CMakeLists.txt" ||
      { echo "no test $name"; return 1; }
    grep -qF -- "$reason" "$project"/tests/*.cpp "$project/tests/CMakeLists.txt" ||
      { echo "$name gives no reason \"$reason\""; return 1; }
  done <<<"$examples"
}

@test "the purposes of install-deps.sh the pages name are its own" {
  local purposes page purpose wrong=()
  purposes=$(sed -n 's/^# usage: install-deps.sh \[\(.*\)\]$/\1/p' "$project/scripts/install-deps.sh" | tr '|' '\n')
  [ -n "$purposes" ] || { echo "no purposes in install-deps.sh's usage"; return 1; }
  for page in "${pages[@]}"; do
    while IFS= read -r purpose; do
      grep -qxF -- "$purpose" <<<"$purposes" || wrong+=("$(basename "$page"): no purpose $purpose")
    done < <(text "$page" | grep -oE 'install-deps\.sh [a-z][a-z-]*' | sed 's/.* //')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
}

@test "the packages the pages name are the project's: install-deps.sh's or debian/control's" {
  projects_packaging
  local page package sources=("$project/scripts/install-deps.sh" "$project/debian/control") wrong=()
  for page in "${pages[@]}"; do
    while IFS= read -r package; do
      grep -qwF -- "$package" "${sources[@]}" || wrong+=("$(basename "$page"): no package $package")
    done < <(text "$page" | grep -oE "(Debian's|package) \`[a-z0-9][a-z0-9+.-]+\`|\(Debian package [a-z0-9][a-z0-9+.-]+\)" |
      sed 's/.* //' | tr -d '`()')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
}

@test "no page holds a test count, a run time, a date or a commit id" {
  local page found=()
  for page in "${pages[@]}"; do
    while IFS= read -r match; do
      found+=("$(basename "$page"): $match")
    done < <(text "$page" | grep -oE '[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]+ of [0-9]+|[0-9,]+ tests|[0-9][0-9.,]* ?(ms|seconds?|minutes?|hours?)\b|(half a|a) minute|in seconds|commits? [0-9a-f]{7,40}\b')
  done
  [ ${#found[@]} -eq 0 ] || { printf '%s\n' "${found[@]}"; return 1; }
}

@test "the CHANGELOG's latest entry is not dated before a change to it" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$project" rev-parse --git-dir >/dev/null 2>&1 || skip "not a git checkout: no history to read"
  local changelog=$project/CHANGELOG header dated first commit day
  header=$(sed -n '1s/ .*//p; 1q' "$changelog")" "$(sed -n '1s/^[^ ]* \(([^)]*)\).*/\1/p' "$changelog")
  dated=$(date -u -d "$(sed -n 's/^ -- .*>  //p' "$changelog" | sed -n 1p)" +%F)
  # The commit that wrote the entry's heading, and those since that changed
  # the file: each is of the entry's day or before it.
  first=$(git -C "$project" log --format=%H -S "$header" -- CHANGELOG | tail -n 1)
  [ -n "$first" ] || skip "the latest entry is not committed yet"
  while read -r commit day; do
    [[ ! "$day" > "$dated" ]] || { echo "the entry, dated $dated, was changed on $day by $commit"; return 1; }
    [ "$commit" != "$first" ] || break
  done < <(TZ=UTC git -C "$project" log --date=format-local:%F --format='%H %cd' -- CHANGELOG)
}

@test "each key that turns a setting on or off starts it as the README says" {
  local keys=$project/shell/keyboard.cpp settings=$project/scene/settings.cpp
  local rows key state action variable value toggles=()
  # The README's rows "| KEY | ... on or off (it starts on|off) |".
  rows=$(sed -n 's/^| \(.\) | .* on or off (it starts \(on\|off\)) |$/\1 \2/p' "$project/README.md")
  # Each key whose action flips a setting (VAR = 1 - VAR) has such a row.
  while read -r key action; do
    sed -n "/^void $action() {\$/,/^}/p" "$keys" | grep -qE '^ *([A-Za-z]+) = 1 - \1;$' && toggles+=("$key")
  done < <(sed -n "s/^ *{'\(.\)', \([A-Za-z]*\), .*/\1 \2/p" "$keys")
  [ ${#toggles[@]} -gt 0 ] || { echo "no key in $keys turns a setting on or off"; return 1; }
  equal "$(cut -d' ' -f1 <<<"$rows" | LC_ALL=C sort)" "$(printf '%s\n' "${toggles[@]}" | LC_ALL=C sort)"
  # And its setting starts as the row says: 1 on, 0 off.
  while read -r key state; do
    action=$(sed -n "s/^ *{'$key', \([A-Za-z]*\), .*/\1/p" "$keys")
    variable=$(sed -n "/^void $action() {\$/,/^}/s/^ *\([A-Za-z]*\) = 1 - \1;\$/\1/p" "$keys")
    value=$(sed -n "s/^int $variable = \([01]\);\$/\1/p" "$settings")
    case $value in
      1) value=on ;; 0) value=off ;;
      *) echo "$key flips $variable, which $settings does not start at 0 or 1"; return 1 ;;
    esac
    [ "$value" = "$state" ] || { echo "$key's $variable starts $value; the README says $state"; return 1; }
  done <<<"$rows"
}

@test "every option of a script the pages show is one its usage names, and steadiness.sh's defaults are the pages'" {
  local page words script options option wrong=()
  for page in "${pages[@]}"; do
    while read -r -a words; do
      script=${words[0]}
      [[ $script == */* ]] || script=scripts/$script
      [ -f "$project/$script" ] || { wrong+=("$(basename "$page"): no $script"); continue; }
      # The options in brackets, or after a bar, of its usage line.
      options=$(sed -n '3s/^# usage: //p' "$project/$script" | grep -oE -- '(^|[[| ])--?[a-z][a-z-]*' | sed 's/^[[| ]//')
      for option in "${words[@]:1}"; do
        # -h and --help are every script's, as script-help.bats holds them.
        case $option in -h | --help) continue ;; esac
        grep -qxF -- "$option" <<<"$options" || wrong+=("$(basename "$page"): $script has no option $option")
      done
    done < <(text "$page" | grep -oE '([a-z]+/)*[a-z-]+\.sh( -{1,2}[a-z][a-z-]*)+')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
  # steadiness.sh's runs and processors where none are named.
  local steadiness=$project/scripts/steadiness.sh runs cpus
  # shellcheck disable=SC2016 # the script's own parameters, as they are written
  runs=$(sed -n 's/^runs=${1:-\([0-9]*\)}$/\1/p' "$steadiness")
  # shellcheck disable=SC2016
  cpus=$(sed -n 's/^cpus=${2:-\([0-9,-]*\)}$/\1/p' "$steadiness")
  [ -n "$runs" ] && [ -n "$cpus" ] || { echo "no default runs or processors in $steadiness"; return 1; }
  page_says "$project/docs/benchmark.md" "scripts/steadiness.sh [RUNS [CPUS]] # $runs runs of each on $cpus unless named"
  page_says "$steadiness" "RUNS copies ($runs unless named)"
  page_says "$steadiness" "(taskset's list, $cpus unless named:"
}

@test "the release's tag and tarball the pages name are those the scripts make and look for" {
  local version prefix suffix names=0 page name wrong=()
  version=$(sed -n 's/^project(zendrith VERSION \([0-9.]*\) .*/\1/p' "$project/CMakeLists.txt")
  [ -n "$version" ] || { echo "CMakeLists.txt gives no version"; return 1; }
  # The tag debian.sh takes for the release's commit.
  # shellcheck disable=SC2016 # the script's own variables, as they are written
  prefix=$(sed -n 's|.*"refs/tags/\([^$"]*\)$released^{commit}".*|\1|p' "$project/scripts/debian.sh")
  [ -n "$prefix" ] || { echo "scripts/debian.sh looks for no release tag"; return 1; }
  # The tarball's ending, which release-tarball.sh takes off for its folder,
  # is the package_source target's and debian.sh's.
  # shellcheck disable=SC2016
  suffix=$(sed -n 's/^name=$(basename -- "$output" \([.a-z]*\))$/\1/p' "$project/scripts/release-tarball.sh")
  [ -n "$suffix" ] || { echo "release-tarball.sh takes no ending off its tarball"; return 1; }
  # shellcheck disable=SC2016
  grep -qF "/\${PROJECT_NAME}-\${PROJECT_VERSION}$suffix" "$project/CMakeLists.txt" ||
    wrong+=("CMakeLists.txt: package_source makes no zendrith-VERSION$suffix")
  # shellcheck disable=SC2016
  grep -qF "\"\$work/source/zendrith_\$upstream.orig$suffix\"" "$project/scripts/debian.sh" ||
    wrong+=("scripts/debian.sh: makes no zendrith_VERSION.orig$suffix")
  for page in "${pages[@]}"; do
    # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
    while IFS= read -r name; do
      names=$((names + 1))
      [[ ${name##* } == "$prefix"@(VERSION|"$version") ]] || wrong+=("$(basename "$page"): tag $name")
    done < <(text "$page" | grep -oE 'git tag( -[a-z])* [^ `"]+|tagged `[^`]+' | tr -d '`')
    while IFS= read -r name; do
      names=$((names + 1))
      [[ $name == zendrith@(-|_)@(VERSION|"$version")?(.orig)"$suffix" ]] || wrong+=("$(basename "$page"): tarball $name")
    done < <(text "$page" | grep -oE 'zendrith[-_][A-Za-z0-9.+~]+\.tar\.[a-z0-9]+')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
  [ "$names" -gt 0 ] || { echo "the pages name no tag and no tarball"; return 1; }
  page_says "$project/docs/release.md" "git tag -s ${prefix}VERSION"
}

# The labels "`a`", "`a` and `b`" or "`a`, `b` and `c`", as a page writes the
# alternatives of a CTest regular expression "a|b|c".
# shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
label_list() { sed -E 's/([a-z]+)/`\1`/g; s/\|([^|]*)$/ and \1/; s/\|/, /g' <<<"$1"; }

@test "the labels the pages name are the suite's, and those the quick suite leaves out are test.sh's and steadiness.sh's" {
  local defined described page named wrong=()
  defined=$(grep -shoE 'LABELS ("[a-z;]+"|[a-z]+)' "$project"/CMakeLists.txt "$project"/{tests,bench}/CMakeLists.txt |
    sed 's/^LABELS //' | tr -d '"' | tr ';' '\n' | LC_ALL=C sort -u)
  [ -n "$defined" ] || { echo "the build defines no label"; return 1; }
  # docs/testing.md's Labels section describes each, and no other.
  # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
  described=$(sed -n '/^## Labels$/,/^## /s/^- `\([a-z]*\)`: .*/\1/p' "$project/docs/testing.md" | LC_ALL=C sort)
  equal "$described" "$defined"
  # Every label a page names: labelled `a` (and `b`), the labels `a` and
  # `b`, and those a ctest command line selects or leaves out, in a code
  # span or a code block.
  # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
  for page in "${pages[@]}"; do
    while IFS= read -r named; do
      grep -qxF -- "$named" <<<"$defined" || wrong+=("$(basename "$page"): no label $named")
    done < <({
      text "$page" | grep -oE '(labell?ed|labels?) `[a-z]+`((, | and )`[a-z]+`)*' | grep -oE '`[a-z]+`'
      # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
      { text "$page" | grep -oE '`ctest [^`]*`'; grep -E '^ {4}ctest ' "$page"; } |
        grep -oE -- " -LE? '?[a-z|]+" | sed -E "s/^ -LE? '?//" | tr '|' '\n'
    } | tr -d '`')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
  # What test.sh --quick and steadiness.sh's quick suite leave out.
  local quick steady
  # shellcheck disable=SC2016 # the script's own variable, as it is written
  quick=$(sed -n "s/^if \[ -n \"\$quick\" \]; then suite \"\$release\" -LE '\([a-z|]*\)'; exit; fi$/\1/p" "$project/scripts/test.sh")
  steady=$(sed -n "s/.* ctest --test-dir \"\$build\" -LE '\([a-z|]*\)' .*/\1/p" "$project/scripts/steadiness.sh")
  [ -n "$quick" ] && [ -n "$steady" ] || { echo "no labels left out by test.sh --quick or steadiness.sh"; return 1; }
  page_says "$project/docs/testing.md" "\`--quick\` leaves out the tests labelled $(label_list "$quick") (see"
  page_says "$project/docs/benchmark.md" "RUNS copies of the quick suite (CTest, less the labels $(label_list "$steady"))"
  page_says "$project/scripts/steadiness.sh" "less the labels ${steady//|/ and },"
}

@test "the Debian package's file names the pages give are debian/changelog's version, and its build's tests are debian/rules' own" {
  projects_packaging
  local version page name arches='' wrong=()
  version=$(sed -n '1s/^zendrith (\([^)]*\)) .*/\1/p' "$project/debian/changelog")
  [ -n "$version" ] || { echo "debian/changelog gives no version"; return 1; }
  # Debian's architectures, where dpkg-dev is here to name them.
  ! command -v dpkg-architecture >/dev/null || arches=$(dpkg-architecture -L)
  for page in "${pages[@]}"; do
    # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
    while IFS= read -r name; do
      local rest=${name#*_} arch
      arch=${rest#*_}
      arch=${arch%.deb}
      [[ ${rest%%_*} == @(VERSION|"$version") ]] || wrong+=("$(basename "$page"): $name is not of version $version")
      [ "$arch" = ARCH ] || [ -z "$arches" ] || grep -qxF -- "$arch" <<<"$arches" ||
        wrong+=("$(basename "$page"): $name is of no architecture of Debian's")
    done < <(text "$page" | grep -oE 'zendrith(-dbgsym)?_[^_ `/]+_[^_ `/]+\.deb')
  done
  [ ${#wrong[@]} -eq 0 ] || { printf '%s\n' "${wrong[@]}"; return 1; }
  # The ctest options of the package's build, less its output's.
  local options
  options=$(sed -n 's/^\tdh_auto_test -- ARGS+="--output-on-failure \(.*\)"$/\1/p' "$project/debian/rules")
  [ -n "$options" ] || { echo "debian/rules gives ctest no options"; return 1; }
  page_says "$project/docs/debian.md" "\`debian/rules\` runs \`ctest $options\`."
  page_says "$project/docs/testing.md" "(\`ctest $options\` in \`debian/rules\`)"
}

@test "the tools' commands docs/debian.md gives for debian.sh's steps, and the modes of the step's folders, are the script's" {
  local script=$project/scripts/debian.sh code commands words i word next wrong=()
  # The script's own lines, less its comments.
  code=$(grep -v '^ *#' "$script")
  # Where TEXT stands in the code as a whole: not as a piece of a longer
  # word, option or list.
  in_code() {
    local pattern
    pattern=$(sed 's/[][\.*^$+?(){}|/]/\\&/g' <<<"$1")
    grep -qE "(^|[^[:alnum:]_,=.-])$pattern(\$|[^[:alnum:]_,=.-])" <<<"$code"
  }
  # The first code span of each row of the table of steps, the tool's
  # command: `all`'s lists the other steps.
  # shellcheck disable=SC2016 # the backticks of Markdown, not the shell's
  commands=$(sed -n '/^| Step | The tool, and what it does |$/,/^[^|]/p' "$project/docs/debian.md" |
    sed -n 's/^| `\([a-z]*\)\( R A\)\{0,1\}` | `\([^`]*\)`.*/\1 \3/p' | sed '/^all /d; s/^[a-z]* //')
  [ -n "$commands" ] || { echo "docs/debian.md gives no step's command"; return 1; }
  while read -r -a words; do
    for ((i = 0; i < ${#words[@]}; i++)); do
      word=${words[i]} next=${words[i + 1]:-}
      case $word in
        # The page's stand-ins: an elision, a release or an architecture.
        … | [A-Z]) ;;
        -*=[A-Z]) grep -qF -- "${word%%=*}=" <<<"$code" || wrong+=("${words[0]}: no ${word%%=*}=") ;;
        -*)
          # An option's value is checked beside it.
          if [ -n "$next" ] && [[ $next != -* && $next != … && $next != [A-Z] ]]; then
            word="$word $next"
            i=$((i + 1))
          fi
          in_code "$word" || wrong+=("${words[0]}: no $word")
          ;;
        *) in_code "$word" || wrong+=("${words[0]}: no $word") ;;
      esac
    done
  done <<<"$commands"
  [ ${#wrong[@]} -eq 0 ] || { printf 'docs/debian.md gives scripts/debian.sh what it does not run: %s\n' "${wrong[@]}"; return 1; }
  # The modes of the step's folder, of the tools' TMPDIR in it, and of the
  # piuparts step's folder.
  local step tools piuparts
  # shellcheck disable=SC2016 # the script's own variables, as they are written
  step=$(sed -n 's/^chmod \([0-7]*\) "$work"$/\1/p' "$script")
  # shellcheck disable=SC2016
  tools=$(sed -n 's|^mkdir -m \([0-7]*\) "$work/tmp"$|\1|p' "$script")
  # shellcheck disable=SC2016
  piuparts=$(sed -n 's/^ *chmod \([0-7]*\) "$at"$/\1/p' "$script")
  [ -n "$step" ] && [ -n "$tools" ] && [ -n "$piuparts" ] || { echo "no modes of the step's folders in $script"; return 1; }
  page_says "$project/docs/debian.md" "The step's folder in \`TMPDIR\` has mode $step, and the tools' \`TMPDIR\` in it $tools:"
  page_says "$project/docs/debian.md" "The piuparts step's folder is the mapped root's, mode $piuparts,"
}
