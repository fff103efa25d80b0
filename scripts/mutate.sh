#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: mutate.sh [--jobs N] [--tests REGEX] MUTATIONS [RESULTS]
# Measures what the suite, less its long runs, catches: puts one-line faults
# into a scratch copy of the project, one at a time, and runs the suite
# against each.
# MUTATIONS holds one fault a line, FILE:LINE:SED, where SED is a sed command
# for that line alone (s/-ge/-gt/, say), FILE relative to the project; blank
# lines and lines that start with # are skipped. A fault written for another
# commit than the one measured is better addressed by its text than by its
# number: FILE<TAB>TEXT<TAB>SED puts it on the first line of FILE that holds
# TEXT, a fixed string, wherever that line has moved to; the results show it
# as FILE:/TEXT/:SED.
#
# The copy is a clone of the project's commit in a folder of TMPDIR, built
# once in Release (with the tests required and the benchmark), and the suite
# must pass there before any fault goes in. For each fault: the line is
# changed, the build brought up to date and ctest run (-LE long, or the
# tests matching --tests REGEX), then the file put back. A fault is killed
# when the build or a test fails, survives when all pass, and is void when
# the sed command leaves its line as it was. Each result is one line,
# RESULT<TAB>SECONDS<TAB>FAULT<TAB>the first failing tests, on standard
# output and in RESULTS where given; a summary per file ends the run.
# --jobs sets the build's and ctest's parallelism, 8 by default. The copy
# is removed at the end; the project itself is never touched.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
jobs=8
tests=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --jobs) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || usage_error; jobs=$2; shift 2 ;;
    --tests) [ -n "${2:-}" ] || usage_error; tests=$2; shift 2 ;;
    -*) usage_error ;;
    *) break ;;
  esac
done
[[ ($# -eq 1 || $# -eq 2) && -f $1 ]] || usage_error
mutations=$(CDPATH='' cd -- "$(dirname -- "$1")" && pwd)/$(basename -- "$1")
results=${2:+$(CDPATH='' cd -- "$(dirname -- "$2")" && pwd)/$(basename -- "$2")}

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
# Each test's limit, scaled as every wait of the suite is.
# shellcheck source=scripts/lib/wait-scale.sh
. "$root/scripts/lib/wait-scale.sh"
test_limit=
scaled_wait test_limit 600 || exit 2
scratch=$(mktemp -d)
# The suite runs from the build folder: from a relative TMPDIR, the copy is
# taken from here.
[[ $scratch == /* ]] || scratch=$PWD/$scratch
trap 'rm -rf "$scratch"' EXIT
results=${results:-$scratch/results}
: >"$results"
copy=$scratch/src
build=$scratch/build
git clone -q --no-hardlinks "$root" "$copy"
selection=(-LE long)
[ -z "$tests" ] || selection=(-R "$tests")

build_and_test() { # log
  cmake --build "$build" -j"$jobs" >"$1" 2>&1 || { echo "build"; return 1; }
  (CDPATH='' cd -- "$build" && ctest -j"$jobs" "${selection[@]}" --timeout "$test_limit" >"$1" 2>&1) && return 0
  # The failing tests' names, from ctest's closing list.
  sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*/\1/p' "$1" |
    head -n 3 | paste -sd ' '
  return 1
}

echo "building the copy in $build" >&2
cmake -S "$copy" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZENDRITH_REQUIRE_TESTS=ON \
  -DZENDRITH_BENCH=ON >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; exit 1; }
if ! failing=$(build_and_test "$scratch/baseline.log"); then
  echo "the suite fails before any fault goes in: $failing" >&2
  tail -n 30 "$scratch/baseline.log" >&2
  exit 1
fi

record() { # result, seconds, fault, failing
  printf '%s\t%s\t%s\t%s\n' "$@" | tee -a "$results"
}

while IFS= read -r fault; do
  [[ -z $fault || $fault == \#* ]] && continue
  if [[ $fault == *$'\t'*$'\t'* ]]; then
    IFS=$'\t' read -r file text command <<<"$fault"
    fault="$file:/$text/:$command" # the results are tab-separated
    line=
    [ ! -f "$copy/$file" ] || line=$(grep -n -F -m 1 -e "$text" "$copy/$file" | cut -d: -f1 || true)
  else
    file=${fault%%:*}
    rest=${fault#*:}
    line=${rest%%:*}
    command=${rest#*:}
  fi
  if [[ ! -f $copy/$file || ! $line =~ ^[0-9]+$ ]]; then
    record void 0 "$fault" "no such file or line"
    continue
  fi
  cp -p "$copy/$file" "$scratch/original"
  if ! sed -i "${line}${command}" "$copy/$file" 2>"$scratch/sed.log" ||
    cmp -s "$copy/$file" "$scratch/original"; then
    cp -p "$scratch/original" "$copy/$file"
    record void 0 "$fault" "the line is unchanged"
    continue
  fi
  began=$SECONDS
  if failing=$(build_and_test "$scratch/run.log"); then
    record survived $((SECONDS - began)) "$fault" ""
  else
    record killed $((SECONDS - began)) "$fault" "$failing"
  fi
  # Put back with a new time, so the next build sees the file changed again.
  cp "$scratch/original" "$copy/$file"
  touch "$copy/$file"
done <"$mutations"

# The kill rate per file, on standard error.
echo "file killed/applied rate" >&2
awk -F'\t' '$1 != "void" { split($3, f, ":"); n[f[1]]++; if ($1 == "killed") k[f[1]]++ }
  END { for (file in n) printf "%s %d/%d %d%%\n", file, k[file], n[file], 100 * k[file] / n[file] }' \
  "$results" | sort >&2
