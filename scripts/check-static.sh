#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: check-static.sh BUILD_FOLDER
# The house style and the static checks, on the project's own code:
# clang-format with the repository's .clang-format, clang-tidy with its
# .clang-tidy (over a configured build folder's compile_commands.json),
# cppcheck, ShellCheck over every shell file, the desktop entry (its hints
# included), the AppStream metainfo and the manual page as the build folder
# made them, and the icons against their SVG. Prints what it finds and fails if anything is
# found. BUILD_FOLDER is a configured and built CMake build folder.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -eq 1 && -d $1 ]] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build=$(CDPATH='' cd -- "$1" && pwd)
CDPATH='' cd -- "$root"
mapfile -t sources < <(bash scripts/lib/release-files.sh "$root" | grep -E '\.(cpp|h)$')
failed=0

echo "== clang-format"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

echo "== clang-tidy"
# One name a line, whatever spaces or quotes it holds.
printf '%s\n' "${sources[@]}" | grep '\.cpp$' |
  xargs -d '\n' -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>/dev/null || failed=1

# cppcheck turns its checks on only by severity: what it finds counts when it
# is an error or its check is named in cppcheck-checks.txt, so a newer
# cppcheck's new checks are shown but fail nothing until they are chosen.
# Plain loops are the house style, and cppcheck does not see the key tables'
# fields read through a template.
echo "== cppcheck"
findings=$(cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
  --library=googletest --inline-suppr --quiet -I . -I tests \
  --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
  --suppress=unusedStructMember:shell/keyboard.cpp \
  --template='{severity} {id} {file}:{line}: {message}' shell scene tests bench 2>&1) || failed=1
counted=$(awk 'NR == FNR { if ($1 !~ /^#/) chosen[$1]; next } $1 == "error" || $2 in chosen' \
  scripts/lib/cppcheck-checks.txt - <<<"$findings")
if [ -n "$counted" ]; then
  echo "$counted"
  failed=1
fi
uncounted=$(awk '$1 != "information"' <<<"$findings" | grep -v -x -F -f <(printf '%s\n' "$counted") || true)
[ -z "$uncounted" ] || { echo "not counted, their checks not chosen:"; echo "$uncounted"; }

# Every shell file of the release: those named .sh, those whose first line
# runs sh, bash or dash, and those that name their shell to ShellCheck. Run
# from the root, ShellCheck follows what each sources ($root/scripts/...)
# from there. It runs at its default severity, style. A warning or an error
# always fails, unless a directive on its line says why it stands. So do its
# notes (info and style) with the ShellCheck versions that the files have been
# made clean for; a newer ShellCheck's new notes are shown, and fail nothing
# until the files are made clean for it.
echo "== shellcheck"
mapfile -t shells < <(bash scripts/lib/release-files.sh "$root" | while IFS= read -r file; do
  if [[ $file == *.sh || $file == *.bats ]] || head -n 1 -- "$file" | grep -qaE '^#! *(/[a-z/]*/)?(env +)?(ba|da)?sh( |$)' ||
    grep -qa -e '^# shellcheck shell=' -- "$file"; then
    echo "$file"
  fi
done)
echo "${#shells[@]} shell files"
clean_for=" 0.9.0 "
version=$(shellcheck --version | sed -n 's/^version: //p') || true
status=0
findings=$(shellcheck --external-sources --format=gcc "${shells[@]}") || status=$?
# Status 1 with findings means findings; any other failure is ShellCheck's own.
if [ "$status" -gt 1 ] || { [ "$status" -eq 1 ] && [ -z "$findings" ]; }; then
  echo "shellcheck failed (status $status)"
  failed=1
fi
if [[ $clean_for == *" $version "* ]]; then
  counted=$findings
else
  counted=$(grep -v ': note: ' <<<"$findings" || true)
fi
if [ -n "$counted" ]; then
  echo "$counted"
  failed=1
fi
uncounted=$(grep -v -x -F -f <(printf '%s\n' "$counted") <<<"$findings" || true)
[ -z "$uncounted" ] || { echo "not counted, notes of ShellCheck $version:"; echo "$uncounted"; }

echo "== desktop entry, metainfo, manual page and icons"
# Its hints count too: they say where a menu would put the entry, or that
# it would find no place for it.
said=$(desktop-file-validate data/zendrith.desktop) || failed=1
[ -z "$said" ] || { echo "$said"; failed=1; }
appstreamcli validate --no-net --pedantic "$build"/data/*.metainfo.xml || failed=1
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$build/data/zendrith.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; failed=1; }
mandoc -T lint -W warning "$build/data/zendrith.1" || failed=1
bash scripts/make-icons.sh --check || failed=1

[ "$failed" -eq 0 ] && echo "static checks: nothing found"
exit "$failed"
