#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, from Debian's packages, whatever is missing for one purpose:
#   run    build the viewer and show it (or screenshot it without a display)
#   test   also build and run the test suite and the static checks
#   bench  build and run the frame benchmark (needs nothing more than run)
#   pictures  remake the screenshots in docs/
set -euo pipefail

purpose=${1:-run}
packages=(cmake make g++ freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
          libx11-dev libpng-dev xvfb x11-utils imagemagick)
case "$purpose" in
  run) ;;
  test) packages+=(clang libclang-rt-14-dev libgtest-dev libxtst-dev valgrind dpkg-dev man-db mandoc
                 clang-format clang-tidy cppcheck desktop-file-utils appstream lintian
                 librsvg2-bin openbox) ;;
  bench) ;;
  pictures) packages+=(xdotool) ;;
  *) echo "usage: $0 run|test|bench|pictures" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing ${missing[*]}"
log=$(mktemp)
if ! { "${sudo[@]}" apt-get update -qq &&
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
