#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: make-icons.sh [--check]
# Renders the icon's PNG sizes from data/zendrith.svg into data/icons/, so
# they never drift from it. With --check it renders them into a temporary
# folder instead and fails if any differs from the one in the repository.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -eq 0 || ($# -eq 1 && $1 == --check) ]] || usage_error

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
out="$root/data/icons"
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
if [ "${1:-}" = --check ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out"
for size in 16 24 32 48 64 128 256; do
  apart rsvg-convert --width "$size" --height "$size" --output "$out/${size}x$size.png" \
    "$root/data/zendrith.svg"
done
[ "${1:-}" = --check ] || exit 0
for png in "$out"/*.png; do
  cmp -s "$png" "$root/data/icons/$(basename "$png")" ||
    { echo "data/icons/$(basename "$png") differs from the SVG; run scripts/make-icons.sh"; exit 1; }
done
echo "icons: every PNG matches the SVG"
