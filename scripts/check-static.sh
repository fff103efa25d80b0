#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: check-static.sh BUILD_FOLDER
# The house style and the static checks, on the project's own code:
# clang-format with the repository's .clang-format, clang-tidy with its
# .clang-tidy (over a configured build folder's compile_commands.json),
# cppcheck, ShellCheck over every shell file, the desktop entry (its hints
# included), the AppStream metainfo and the manual page as the build folder
# made them, and the icons against their SVG. Prints what it finds and fails if anything is
# found. Each check's line names it, its number of the checks and the
# version of its tool, and what it reads; clang-tidy, the long one, names
# each source as it starts on it, with its count ("clang-tidy 12/40
# shell/main.cpp"). The last line says how it went. BUILD_FOLDER is a
# configured and built CMake build folder.
set -euo pipefail
# The opening comment is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -eq 1 && -d $1 ]] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build=$(CDPATH='' cd -- "$1" && pwd)
CDPATH='' cd -- "$root"
mapfile -t sources < <(bash scripts/lib/release-files.sh "$root" | grep -E '\.(cpp|h)$')
failed=0
# The checks that found something, for the last line.
found=()
finding() { # the check
  failed=1
  [[ " ${found[*]} " == *" $1 "* ]] || found+=("$1")
}
# The first version number a tool prints, else its Debian package's.
version_of() { # tool, its version option, its package
  local said
  said=$("$1" "$2" 2>/dev/null | grep -m 1 -oE '[0-9]+\.[0-9]+(\.[0-9]+)?') ||
    said=$(dpkg-query -W -f '${Version}' "${3:-}" 2>/dev/null) || true
  echo "${said:-version unknown}"
}
checks=8
check=0
heading() { # what the check is and does
  check=$((check + 1))
  echo "== $check/$checks $*"
}

heading "clang-format $(version_of clang-format --version): the house style of ${#sources[@]} sources and headers"
clang-format --dry-run --Werror "${sources[@]}" || finding clang-format

mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
heading "clang-tidy $(version_of clang-tidy --version): ${#units[@]} sources, as compiled in $build"
# One name a line, whatever it holds, after its count.
# shellcheck disable=SC2016 # for the shell that runs each
for index in "${!units[@]}"; do printf '%s/%s %s\n' "$((index + 1))" "${#units[@]}" "${units[index]}"; done |
  xargs -d '\n' -P "$(nproc)" -n 1 bash -c 'echo "clang-tidy $1"; clang-tidy -p "$0" --quiet "${1#* }" 2>/dev/null' \
    "$build" || finding clang-tidy

# cppcheck turns its checks on only by severity: what it finds counts when it
# is an error or its check is named in cppcheck-checks.txt, so a newer
# cppcheck's new checks are shown but fail nothing until they are chosen.
# Plain loops are the house style, and cppcheck does not see the key tables'
# fields read through a template.
heading "cppcheck $(version_of cppcheck --version): shell, scene, tests and bench"
findings=$(cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
  --library=googletest --inline-suppr --quiet -I . -I tests \
  --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
  --suppress=unusedStructMember:shell/keyboard.cpp \
  --template='{severity} {id} {file}:{line}: {message}' shell scene tests bench 2>&1) || finding cppcheck
counted=$(awk 'NR == FNR { if ($1 !~ /^#/) chosen[$1]; next } $1 == "error" || $2 in chosen' \
  scripts/lib/cppcheck-checks.txt - <<<"$findings")
if [ -n "$counted" ]; then
  echo "$counted"
  finding cppcheck
fi
uncounted=$(awk '$1 != "information"' <<<"$findings" | grep -v -x -F -f <(printf '%s\n' "$counted") || true)
[ -z "$uncounted" ] || { echo "not counted, their checks not chosen:"; echo "$uncounted"; }

# Every shell file of the release, by name, first line or directive. A
# warning or an error fails; so do notes with the ShellCheck versions the
# files are clean for, while a newer one's new notes are only shown.
mapfile -t shells < <(bash scripts/lib/release-files.sh "$root" | while IFS= read -r file; do
  if [[ $file == *.sh || $file == *.bats ]] || head -n 1 -- "$file" | grep -qaE '^#! *(/[a-z/]*/)?(env +)?(ba|da)?sh( |$)' ||
    grep -qa -e '^# shellcheck shell=' -- "$file"; then
    echo "$file"
  fi
done)
clean_for=" 0.9.0 "
version=$(shellcheck --version | sed -n 's/^version: //p') || true
heading "shellcheck ${version:-version unknown}: ${#shells[@]} shell files"
status=0
findings=$(shellcheck --external-sources --format=gcc "${shells[@]}") || status=$?
if [ "$status" -gt 1 ] || { [ "$status" -eq 1 ] && [ -z "$findings" ]; }; then
  echo "shellcheck failed (status $status)"
  finding shellcheck
fi
if [[ $clean_for == *" $version "* ]]; then
  counted=$findings
else
  counted=$(grep -v ': note: ' <<<"$findings" || true)
fi
if [ -n "$counted" ]; then
  echo "$counted"
  finding shellcheck
fi
uncounted=$(grep -v -x -F -f <(printf '%s\n' "$counted") <<<"$findings" || true)
[ -z "$uncounted" ] || { echo "not counted, notes of ShellCheck $version:"; echo "$uncounted"; }

# Its hints count too: they say where a menu would put the entry, or that
# it would find no place for it.
heading "desktop-file-validate $(version_of desktop-file-validate --version desktop-file-utils): the desktop entry"
said=$(desktop-file-validate data/zendrith.desktop) || finding desktop-file-validate
[ -z "$said" ] || { echo "$said"; finding desktop-file-validate; }
heading "appstreamcli $(version_of appstreamcli --version): the metainfo"
appstreamcli validate --no-net --pedantic "$build"/data/*.metainfo.xml || finding appstreamcli
heading "man $(version_of man --version) and mandoc: the manual page's warnings"
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$build/data/zendrith.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; finding man; }
mandoc -T lint -W warning "$build/data/zendrith.1" || finding mandoc
heading "rsvg-convert $(version_of rsvg-convert --version): the icons against their SVG"
bash scripts/make-icons.sh --check || finding icons

if [ "$failed" -eq 0 ]; then
  echo "static checks: nothing found, in $checks checks"
else
  echo "static checks: found faults, by ${found[*]}"
fi
exit "$failed"
