#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/mutate.sh on a project of one file, with the build and the suite
# stood in for: ctest fails where the copy's file holds FAULT, the build
# where it holds BROKEN. Each fault is judged on its own, with the one
# before it put back; the project is never touched, nor anything left in
# TMPDIR.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

fixture=$work/project
mkdir -p "$fixture/scripts" "$work/tmp"
cp "$project/scripts/mutate.sh" "$fixture/scripts/"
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
EOF2
status=0
PATH=$stand_ins:$PATH TMPDIR=$work/tmp bash "$fixture/scripts/mutate.sh" --jobs 3 \
  "$work/faults" "$work/results" >"$work/out" 2>"$work/err" || status=$?
said=$(cat "$work/out" "$work/err")
check "succeeds" [ "$status" -eq 0 ]
results=$(cut -f1,3,4 "$work/results")
expected=$(printf '%s\t%s\t%s\n' \
  killed "lines.txt:1:s/one/FAULT/" "Fake.SeesTheFault Fake.AlsoSeesIt" \
  survived "lines.txt:3:s/three/fine/" "" \
  void "lines.txt:2:s/two/two/" "the line is unchanged" \
  killed "lines.txt:2:s/two/BROKEN/" "build" \
  void "lines.txt:9:s/x/y/" "the line is unchanged" \
  void "missing.txt:1:s/a/b/" "no such file or line" \
  survived "lines.txt:1:s/one/still fine/" "")
check "each fault judged alone, the one before put back" [ "$results" = "$expected" ]
check "the results also on standard output" [ "$(cut -f1,3,4 "$work/out")" = "$expected" ]
check "the rate per file, of the faults applied" contains "$(cat "$work/err")" '^lines.txt 2/4 50%$'
check "the suite is the quick loop's, at the jobs asked" \
  [ "$(sort -u "$work/suites")" = "ctest -j3 -LE long --timeout 600" ]
check "the suite ran before the faults and after each applied that builds" \
  [ "$(wc -l <"$work/suites")" -eq 4 ]
check "the project itself untouched" [ "$(cat "$fixture/lines.txt")" = "$(printf 'one\ntwo\nthree')" ]
check "nothing left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]

# A suite that fails with no fault in stops it, saying so, before any fault.
printf 'one FAULT\ntwo\nthree\n' >"$fixture/lines.txt"
git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qam broken
: >"$work/suites"
status=0
PATH=$stand_ins:$PATH TMPDIR=$work/tmp bash "$fixture/scripts/mutate.sh" --tests 'Fake' \
  "$work/faults" >"$work/out" 2>"$work/err" || status=$?
said=$(cat "$work/out" "$work/err")
check "a failing suite: status 1" [ "$status" -eq 1 ]
check "a failing suite: names the tests" \
  contains "$said" 'the suite fails before any fault goes in: Fake.SeesTheFault Fake.AlsoSeesIt'
check "a failing suite: no fault tried" [ "$(wc -l <"$work/suites")" -eq 1 ]
check "--tests picks the suite's tests" contains "$(cat "$work/suites")" '^ctest -j8 -R Fake '
check "a failing suite: nothing left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]

for arguments in "" "--jobs 0 $work/faults" "--jobs" "$work/nothing" "--bogus $work/faults"; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  bash "$fixture/scripts/mutate.sh" $arguments >"$work/out" 2>"$work/err" || status=$?
  said=$(cat "$work/out" "$work/err")
  check "mutate.sh $arguments: the usage line, status 2" \
    [ "$status:$(cat "$work/err")" = "2:usage: mutate.sh [--jobs N] [--tests REGEX] MUTATIONS [RESULTS]" ]
done

end_test mutate.sh
