#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: run.sh FILE.bats [NAME=VALUE...]
# Runs one file of bats tests as one CTest test, with the settings given in
# its environment, and its report in TAP. Each test that skips shows its
# reason in that report, and a closing line lists them. Where every test in
# the file skips, or bats itself is missing, it ends with "skipped: REASON"
# and status 77, which CTest reports as a skip and scripts/test.sh lists with
# the reason.
set -euo pipefail
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -ge 1 && $1 == *.bats ]] || usage_error
file=$1
shift
for setting; do export "${setting?}"; done

# In POSIX mode bash refuses the names bats gives its tests' functions: bats
# runs without POSIXLY_CORRECT, and the helper gives it back to the scripts
# under test.
if [ -n "${POSIXLY_CORRECT+set}" ]; then
  export ZENDRITH_POSIXLY_CORRECT=${POSIXLY_CORRECT:-1}
  unset POSIXLY_CORRECT
fi
command -v bats >/dev/null || { echo "skipped: bats is missing (Debian package bats)"; exit 77; }
report=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-bats.XXXXXX")
trap 'rm -rf "$report"' EXIT
status=0
bats --formatter tap --report-formatter tap --output "$report" "$file" || status=$?
[ "$status" -eq 0 ] || exit "$status"

tests=$(grep -c '^ok ' "$report/report.tap" || true)
reasons=$(sed -n 's/^ok [0-9]* .* # skip *//p' "$report/report.tap" | sort -u | paste -sd ';' | sed 's/;/; /g')
skips=$(grep -c '^ok [0-9]* .* # skip' "$report/report.tap" || true)
[ "$skips" -gt 0 ] || exit 0
if [ "$skips" -eq "$tests" ]; then
  echo "skipped: ${reasons:-no reason given}"
  exit 77
fi
echo "$skips of $tests tests skipped: ${reasons:-no reason given}"
