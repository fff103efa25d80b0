#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: install-deps.sh [run|test|debian-build|bench|pictures|roots|emulated-roots]
# Installs, from Debian's packages, whatever is missing for one purpose:
#   run    build the viewer and show it (or screenshot it without a display);
#          the default
#   test   also build and run the test suite and the static checks
#   debian-build  also build the Debian package as a distribution does
#   bench  build and run the frame benchmark (needs nothing more than run)
#   pictures  remake the screenshots in docs/
#   roots  make fresh Debian roots to run the suite in (test-release.sh)
#   emulated-roots  the same, for an architecture that runs under qemu-user
# Package names hold no compiler's version: what goes with the release's own
# clang is found from the clang it installs. While another apt or dpkg holds
# the package manager's lock, it waits, for ten minutes at the most, or for
# the seconds in ZENDRITH_LOCK_WAIT where that is set. A few
# test packages are optional: where the release has none for this machine's
# architecture (valgrind on riscv64), they are left out, said in one line, and
# the tests that need them skip.
#
# As root it runs apt-get itself; for a user, through sudo, once it has named
# the packages. Where there is no sudo, or sudo would ask for a password and
# standard input is no terminal to ask on, it names the missing packages and
# the apt-get line to run as root instead, with status 1.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ $# -le 1 ] || usage_error

purpose=${1:-run}
packages=(cmake make g++ freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri
          libx11-dev libpng-dev xvfb x11-utils imagemagick)
case "$purpose" in
  roots) packages=(mmdebstrap uidmap) ;;
  emulated-roots) packages=(mmdebstrap uidmap arch-test qemu-user-static binfmt-support) ;;
  run) ;;
  test | debian-build)
    packages+=(clang libgtest-dev libxtst-dev valgrind dpkg-dev man-db mandoc
               clang-format clang-tidy cppcheck desktop-file-utils appstream lintian
               librsvg2-bin openbox shellcheck bats)
    [ "$purpose" = test ] || packages+=(debhelper)
    ;;
  bench) ;;
  pictures) packages+=(xdotool) ;;
  *) usage_error ;;
esac

optional=" valgrind openbox lintian "

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Seconds, the one figure both the wait and its messages read.
lock_wait=${ZENDRITH_LOCK_WAIT:-600}
[[ $lock_wait =~ ^[0-9]+$ ]] ||
  { echo "$0: ZENDRITH_LOCK_WAIT is $lock_wait, not a number of seconds" >&2; exit 2; }

# apt-get with these arguments. A lock held by someone else is waited for,
# said once; any other failure shows apt's own words. The clock ends the
# wait, not a count of tries, however long each try takes.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said='' holder
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$log" 2>&1; do
    if ! grep -q 'Could not get lock' "$log"; then
      cat "$log" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "Gave up after $lock_wait s: the package manager is still busy." >&2
      cat "$log" >&2
      return 1
    fi
    if [ -z "$said" ]; then
      holder=$(grep -o 'held by process [0-9]* *([^)]*)' "$log" | head -n 1 || true)
      echo "Waiting for the package manager's lock${holder:+, $holder}, to install packages" \
        "(up to $lock_wait s)"
      said=yes
    fi
    sleep 2
  done
}

updated=
install_missing() { # packages
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # For a user, sudo has to be there, and able to ask for a password: with no
  # terminal to ask on, it fails whatever it runs unless it needs none.
  local cannot=
  if [ ${#sudo[@]} -gt 0 ]; then
    if ! command -v sudo >/dev/null; then
      cannot="there is no sudo here, so run this as root to install them (or, as root:"
    elif ! sudo -n true >/dev/null 2>&1 && [ ! -t 0 ]; then
      cannot="sudo cannot ask for a password without a terminal, so run this from a terminal"
      cannot+=" (or, as root:"
    fi
  fi
  if [ -n "$cannot" ]; then
    echo "$0: missing ${missing[*]}; $cannot apt-get install --no-install-recommends" \
      "${missing[*]})" >&2
    exit 1
  fi
  echo "Installing ${missing[*]}${sudo:+ with sudo}"
  [ -n "$updated" ] || apt_get update -qq
  updated=yes
  # apt refuses a whole list for one package it has no candidate for.
  local available=() candidate
  for package in "${missing[@]}"; do
    candidate=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
      available+=("$package")
    elif [[ "$optional" == *" $package "* ]]; then
      echo "Leaving out $package: this release has no package of it for $(dpkg --print-architecture);" \
        "the tests that need it skip"
    else
      echo "$0: cannot install $package: this release has no package of it for" \
        "$(dpkg --print-architecture)" >&2
      return 1
    fi
  done
  [ ${#available[@]} -eq 0 ] && return 0
  apt_get install -y -qq --no-install-recommends "${available[@]}"
}

install_missing "${packages[@]}"
if [ "$purpose" = test ] || [ "$purpose" = debian-build ]; then
  # The sanitizers' runtime of the clang just installed, clang-N's.
  clang=$(dpkg-query -W -f='${Depends}' clang | grep -o 'clang-[0-9][0-9]*' | head -n 1)
  install_missing "libclang-rt-${clang#clang-}-dev"
fi
