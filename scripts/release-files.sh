#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the release's files, one a line, relative to the project's root and
# sorted: in a checkout, those git tracks; in an unpacked release, which has no
# git, every file of the tree but those of .git and of build folders (any
# folder that holds a CMakeCache.txt).
#   release-files.sh [ROOT]
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  git ls-files | LC_ALL=C sort
else
  find . -type d \( -name .git -o -exec test -e '{}/CMakeCache.txt' \; \) -prune -o -type f \
    -printf '%P\n' | LC_ALL=C sort
fi
