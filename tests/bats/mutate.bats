#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/mutate.sh on a project of one file, with the build and the suite
# stood in for: ctest fails where the copy's file holds FAULT, the build
# where it holds BROKEN. Each fault is judged on its own, with the one
# before it put back; the project is never touched, nor anything left in
# TMPDIR.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  fixture=$work/project
  mkdir -p "$fixture/scripts/lib"
  cp "$project/scripts/mutate.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/wait-scale.sh" "$fixture/scripts/lib/"
  # The limits it passes on are checked as they are at the factor 1.
  export ZENDRITH_WAIT_SCALE=1
  printf 'one\ntwo\nthree\n' >"$fixture/lines.txt"
  git -C "$fixture" init -q
  git -C "$fixture" add .
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qm fixture
  # cmake notes the copy it configures; both judge the copy's file.
  # shellcheck disable=SC2016 # the stand-ins expand them
  stand_in cmake 'if [ "$1" = -S ]; then echo "$2" >"'"$work"'/copy"; mkdir -p "$4"; exit 0; fi
echo "cmake $*" >>"'"$work"'/builds"
! grep -q BROKEN "$(cat "'"$work"'/copy")/lines.txt"'
  # shellcheck disable=SC2016
  stand_in ctest 'echo "ctest $*" >>"'"$work"'/suites"
if grep -q FAULT "$(cat "'"$work"'/copy")/lines.txt"; then
  printf "The following tests did not run:\n\t  1 - Fake.Skipped (Skipped)\n"
  printf "The following tests FAILED:\n\t  3 - Fake.SeesTheFault (Failed)\n\t  4 - Fake.AlsoSeesIt (Failed)\n"
  exit 8
fi'
  cat >"$work/faults" <<'EOF2'
# a comment, then a blank line

lines.txt:1:s/one/FAULT/
lines.txt:3:s/three/fine/
lines.txt:2:s/two/two/
lines.txt:2:s/two/BROKEN/
lines.txt:9:s/x/y/
missing.txt:1:s/a/b/
lines.txt:1:s/one/still fine/
lines.txt	thr	s/three/FAULT/
lines.txt	nowhere	s/one/FAULT/
lines.txt	t.o	s/two/FAULT/
lines.txt:2:s/one/FAULT/
lines.txt:3:s/three/FAULT	x/
EOF2
  : >"$work/suites"
}

teardown() {
  helper_teardown
}

@test "each fault judged alone, the one before put back; the rate per file; the project untouched; by either path, also under CDPATH" {
  local way expected
  mkdir "$work/lists"
  mv "$work/faults" "$work/lists/"
  for way in absolute relative; do
    rm -f "$work/lists/results"
    : >"$work/suites"
    started_by "$way" project/scripts/mutate.sh
    if [ "$way" = relative ]; then
      # Its lists too, relative to where it starts, and found elsewhere
      # through CDPATH.
      mkdir -p "$work/elsewhere/lists"
      run_script --apart "${started[@]}" --jobs 3 lists/faults lists/results
    else
      run_script --apart "${started[@]}" --jobs 3 "$work/lists/faults" "$work/lists/results"
    fi
    status_is 0
    expected=$(printf '%s\t%s\t%s\n' \
      killed "lines.txt:1:s/one/FAULT/" "Fake.SeesTheFault Fake.AlsoSeesIt" \
      survived "lines.txt:3:s/three/fine/" "" \
      void "lines.txt:2:s/two/two/" "the line is unchanged" \
      killed "lines.txt:2:s/two/BROKEN/" "build" \
      void "lines.txt:9:s/x/y/" "the line is unchanged" \
      void "missing.txt:1:s/a/b/" "no such file or line" \
      survived "lines.txt:1:s/one/still fine/" "" \
      killed "lines.txt:/thr/:s/three/FAULT/" "Fake.SeesTheFault Fake.AlsoSeesIt" \
      void "lines.txt:/nowhere/:s/one/FAULT/" "no such file or line" \
      void "lines.txt:/t.o/:s/two/FAULT/" "no such file or line" \
      void "lines.txt:2:s/one/FAULT/" "the line is unchanged" \
      killed "lines.txt:3:s/three/FAULT" "x/")
    # The last, of one tab, is by its line number: the tab is its sed's, and
    # splits the fault in the results.
    equal "$(cut -f1,3,4 "$work/lists/results")" "$expected"
    equal "$(cut -f1,3,4 <<<"$output")" "$expected"
    [[ $stderr == *$'\nlines.txt 4/6 66%'* ]] || { echo "$stderr"; return 1; }
    # The quick loop's suite, at the jobs asked: before the faults, and after
    # each applied that builds.
    equal "$(sort -u "$work/suites")" "ctest -j3 -LE long --timeout 600"
    equal "$(wc -l <"$work/suites")" 6
    equal "$(cat "$fixture/lines.txt")" "$(printf 'one\ntwo\nthree')"
    empty_folder "$tmp"
  done
}

@test "a TMPDIR relative to the folder it runs from: the faults judged all the same, nothing left there" {
  run_script --apart env -C "$work" TMPDIR="${tmp#"$work"/}" bash "$fixture/scripts/mutate.sh" "$work/faults"
  status_is 0
  equal "$(head -n 2 <<<"$output" | cut -f1,3,4)" "$(printf '%s\t%s\t%s\n' \
    killed "lines.txt:1:s/one/FAULT/" "Fake.SeesTheFault Fake.AlsoSeesIt" survived "lines.txt:3:s/three/fine/" "")"
  empty_folder "$tmp"
}

@test "a suite that fails with no fault in: stops, naming the tests, before any fault" {
  printf 'one FAULT\ntwo\nthree\n' >"$fixture/lines.txt"
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qam broken
  run_script bash "$fixture/scripts/mutate.sh" --tests Fake "$work/faults"
  status_is 1
  said "the suite fails before any fault goes in: Fake.SeesTheFault Fake.AlsoSeesIt"
  equal "$(cat "$work/suites")" "ctest -j8 -R Fake --timeout 600"
  empty_folder "$tmp"
}

@test "wrong arguments: the usage line, status 2" {
  local arguments
  for arguments in "" "--jobs 0 $work/faults" "--jobs" "$work/nothing" "--bogus $work/faults"; do
    # shellcheck disable=SC2086 # the arguments are words
    run_script --apart bash "$fixture/scripts/mutate.sh" $arguments
    status_is 2
    equal "$stderr" "usage: mutate.sh [--jobs N] [--tests REGEX] MUTATIONS [RESULTS]"
  done
}
