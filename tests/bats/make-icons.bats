#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/make-icons.sh, which renders the icon's PNG sizes from the SVG, in
# a fixture project: with rsvg-convert stood in for by one that writes what
# it was asked for, and --check against the real icons with the real one.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

sizes="16 24 32 48 64 128 256"

setup() {
  helper_setup
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib" "$fixture/data/icons"
  cp "$project/scripts/make-icons.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/apart.sh" "$project/scripts/lib/wait-scale.sh" "$fixture/scripts/lib/"
  echo "<svg/>" >"$fixture/data/zendrith.svg"
  # A rendering that names its size and the SVG's contents.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in rsvg-convert 'while [ $# -gt 1 ]; do
  case "$1" in --width) width=$2 ;; --height) height=$2 ;; --output) out=$2 ;; esac
  shift 2
done
echo "$width x $height of $(cat "$1")" >"$out"'
  local size
  for size in $sizes; do
    echo "$size x $size of <svg/>" >"$fixture/data/icons/${size}x$size.png"
  done
  before=$(cd "$fixture/data/icons" && ls -l --time-style=+%s.%N && cat ./*)
}

teardown() {
  helper_teardown
}

icons_untouched() {
  equal "$(cd "$fixture/data/icons" && ls -l --time-style=+%s.%N && cat ./*)" "$before"
}

@test "--check: icons that match the SVG pass, and are left as they are" {
  run_script bash "$fixture/scripts/make-icons.sh" --check
  status_is 0
  equal "$output" "icons: every PNG matches the SVG"
  icons_untouched
  empty_folder "$tmp"
}

@test "--check: any size drifted, at its start or near its end, or missing, fails it, naming the icon" {
  local size drift
  # An SVG whose renderings are long, so that a PNG may drift far from its
  # start; a real PNG's image data, and its last chunk, are far from it too.
  printf '<svg>%0300d</svg>\n' 0 >"$fixture/data/zendrith.svg"
  for size in $sizes; do
    echo "$size x $size of $(cat "$fixture/data/zendrith.svg")" >"$fixture/data/icons/${size}x$size.png"
  done
  for size in $sizes; do
    for drift in "drifted" "$size x $size of $(sed 's|</svg>$|</svG>|' "$fixture/data/zendrith.svg")"; do
      echo "$drift" >"$fixture/data/icons/${size}x$size.png"
      run_script bash "$fixture/scripts/make-icons.sh" --check
      status_is 1
      equal "$output" "data/icons/${size}x$size.png differs from the SVG; run scripts/make-icons.sh"
    done
    rm "$fixture/data/icons/${size}x$size.png"
    run_script bash "$fixture/scripts/make-icons.sh" --check
    status_is 1
    echo "$size x $size of $(cat "$fixture/data/zendrith.svg")" >"$fixture/data/icons/${size}x$size.png"
  done
  run_script bash "$fixture/scripts/make-icons.sh" --check
  status_is 0
  empty_folder "$tmp"
}

@test "--check: a changed SVG fails it" {
  echo "<svg></svg>" >"$fixture/data/zendrith.svg"
  run_script bash "$fixture/scripts/make-icons.sh" --check
  status_is 1
  said "differs from the SVG"
}

@test "without --check, by either path, also under CDPATH: every size rendered into data/icons" {
  local way size expected=
  for size in $sizes; do
    expected+="${size}x$size.png: $size x $size of <svg></svg>"$'\n'
  done
  echo "<svg></svg>" >"$fixture/data/zendrith.svg"
  for way in absolute relative; do
    rm "$fixture"/data/icons/*
    started_by "$way" project/scripts/make-icons.sh
    run_script "${started[@]}"
    status_is 0
    equal "$(cd "$fixture/data/icons" && for png in *; do echo "$png: $(cat "$png")"; done |
      sort -n)" "$(sort -n <<<"${expected%$'\n'}")"
  done
}

@test "a wrong argument: the usage, status 2, nothing rendered" {
  local arguments
  # Misspelt, --check with more after it, or a second argument.
  for arguments in --chek --checks "--check --check" "--check extra" extra; do
    # shellcheck disable=SC2086 # one or two arguments
    run_script --apart bash "$fixture/scripts/make-icons.sh" $arguments
    status_is 2
    equal "$arguments: $stderr" "$arguments: usage: make-icons.sh [--check]"
    icons_untouched
  done
}

@test "Ctrl-C, TERM or HUP while a size renders in a session of its own: it ends there, with the signal's status, the icons as they were" {
  local signal number
  stand_in rsvg-convert 'echo "$*" >>"'"$work/asked"'"; touch "'"$work/rendering"'"; exec sleep 60'
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -f "$work/rendering" "$work/asked"
    signal_when "$work/rendering" "$signal" bash "$fixture/scripts/make-icons.sh"
    equal "SIG$signal $status" "SIG$signal $number"
    equal "$(wc -l <"$work/asked")" 1
    nothing_left_running
    icons_untouched
  done
}

@test "the real rsvg-convert: the project's icons match its SVG" {
  command -v rsvg-convert >/dev/null || skip "rsvg-convert is missing (Debian package librsvg2-bin)"
  rm "$stand_ins/rsvg-convert"
  mkdir -p "$fixture/data"
  cp "$project/data/zendrith.svg" "$fixture/data/"
  cp "$project"/data/icons/*.png "$fixture/data/icons/"
  run_script bash "$fixture/scripts/make-icons.sh" --check
  status_is 0
}
