#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: release-files.sh [ROOT]
# Prints the release's files, one a line, relative to the project's root and
# sorted: in a checkout, those git tracks; in an unpacked release, which has no
# git, every file of the tree but those of .git and of build folders (any
# folder that holds a CMakeCache.txt). ROOT is the project's root, by default
# the one this script is in.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ $# -le 1 ] || usage_error

# Without links, as git names its top folder.
root=$(CDPATH='' cd -- "${1:-$(dirname -- "$0")/../..}" && pwd -P)
CDPATH='' cd -- "$root"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git ls-files | LC_ALL=C sort
else
  find . -type d \( -name .git -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o -type f \
    -printf '%P\n' | LC_ALL=C sort
fi
