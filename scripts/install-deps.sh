#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: install-deps.sh [run|test|bench|pictures|debian|debian-emulated]
# Installs, from Debian's packages, whatever is missing for one purpose:
#   run    build the viewer and show it (or screenshot it without a display);
#          the default
#   test   also build and run the test suite and the static checks
#   bench  build and run the frame benchmark (needs nothing more than run)
#   pictures  remake the screenshots in docs/
#   debian  build and check the Debian package with Debian's tools (sbuild,
#          autopkgtest, piuparts, reprotest, blhc, lintian)
#   debian-emulated  the same, for architectures that run under qemu-user
# What the build and its tests need is debian/control's Build-Depends: run,
# bench and pictures take it with the nocheck profile, test whole (and the
# sanitizers' runtime of its clang); dpkg-checkbuilddeps says what is missing
# and apt-get build-dep installs that, once every name it lacks is a plain
# Debian package name. The rest is short lists of this script's own.
#
# A package manager's lock held by another is waited for, ten minutes or
# ZENDRITH_LOCK_WAIT seconds, times ZENDRITH_WAIT_SCALE. An optional package
# the release lacks for this architecture is left out, said in one line.
# Where a simulation shows that apt-get would remove a package, those are
# named and nothing is installed, unless ZENDRITH_ALLOW_REMOVALS=yes.
#
# As root it runs apt-get itself; for a user, sudo, once it has named the
# packages. Where there is no sudo, or sudo would ask for a password with no
# terminal to ask on, it names the missing packages and the apt-get line for
# root, with status 1. Where nothing is missing, it says so.
set -euo pipefail
# The opening comment is the usage.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[ $# -le 1 ] || usage_error

root=$(unset CDPATH && cd -- "$(dirname -- "$0")/.." && pwd)
purpose=${1:-run}
# build-essential is what Debian's Build-Depends leave unsaid; Xvfb, xauth,
# xwininfo, import and Mesa's software renderer show the viewer without a
# display.
packages=(build-essential xvfb xauth x11-utils imagemagick libgl1-mesa-dri)
profile=(-P nocheck)
optional=" "
case "$purpose" in
  run | bench) ;;
  test) profile=() ;;
  pictures) packages+=(xdotool) ;;
  debian | debian-emulated)
    # arch-test: mmdebstrap's unshare mode asks it whether this machine runs
    # another architecture's programs (i386's on amd64) before it makes a root.
    packages=(dpkg-dev sbuild mmdebstrap autopkgtest piuparts reprotest faketime disorderfs
              diffoscope-minimal blhc lintian uidmap arch-test)
    profile=()
    if [ "$purpose" = debian-emulated ]; then
      packages+=(qemu-user-static binfmt-support)
      optional=" qemu-user-static binfmt-support "
    fi
    ;;
  *) usage_error ;;
esac

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
lock_wait=${ZENDRITH_LOCK_WAIT:-600}
[[ $lock_wait =~ ^[0-9]+$ ]] ||
  { echo "$0: ZENDRITH_LOCK_WAIT is $lock_wait, not a number of seconds" >&2; exit 2; }
# shellcheck source=scripts/lib/wait-scale.sh
. "$root/scripts/lib/wait-scale.sh"
lock_wait_said=
scaled_wait lock_wait "$lock_wait" || exit 2

# What a tool said, and every list of packages, which the branch names, goes
# to the terminal printable; a terminal gone is no failure of this script's.
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
tell() { printable <<<"$*" || true; }

# apt-get with these arguments, reading nothing of the caller's (sudo asks
# for its password on the terminal itself). A lock held by someone else is
# waited for, said once; any other failure shows apt's own words.
apt_get() {
  local deadline=$((SECONDS + lock_wait)) said='' holder
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$log" 2>&1 </dev/null; do
    if ! grep -q 'Could not get lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
      grep -q 'Could not get lock' "$log" && echo "Gave up after $lock_wait_said: the package manager is still busy." >&2
      tell "$(cat "$log")" >&2
      return 1
    fi
    if [ -z "$said" ]; then
      holder=$(grep -o 'held by process [0-9]* *([^)]*)' "$log" | head -n 1 || true)
      echo "Waiting for the package manager's lock${holder:+, $holder}, to install packages" \
        "for up to $lock_wait_said"
      said=yes
    fi
    sleep 2
  done
}

need_root() { # what is missing, the apt-get line
  [ ${#sudo[@]} -gt 0 ] || return 0
  local cannot=
  if ! command -v sudo >/dev/null; then
    cannot="there is no sudo here, so run this as root to install them (or, as root:"
  elif ! sudo -n true >/dev/null 2>&1 && [ ! -t 0 ]; then
    cannot="sudo cannot ask for a password without a terminal, so run this from a terminal"
    cannot+=" (or, as root:"
  fi
  [ -z "$cannot" ] && return 0
  tell "$0: missing $1; $cannot $2)" >&2
  exit 1
}

updated=
update() {
  [ -n "$updated" ] || apt_get update -qq
  updated=yes
}

install_missing() { # packages
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  need_root "${missing[*]}" "apt-get install --no-install-recommends ${missing[*]}"
  tell "Installing ${missing[*]}${sudo:+ with sudo}"
  update
  local available=() candidate
  for package in "${missing[@]}"; do
    candidate=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
    if [ -n "$candidate" ] && [ "$candidate" != "(none)" ]; then
      available+=("$package")
    elif [[ "$optional" == *" $package "* ]]; then
      tell "Leaving out $package: this release has no package of it for $(dpkg --print-architecture)"
    else
        tell "$0: cannot install $package: this release has no package of it for" \
        "$(dpkg --print-architecture)" >&2
      return 1
    fi
  done
  [ ${#available[@]} -eq 0 ] && return 0
  guarded install -y -qq --no-install-recommends "${available[@]}"
}

# apt-get with these arguments, once a simulation shows that it removes
# nothing, or ZENDRITH_ALLOW_REMOVALS lets it.
installed=
guarded() {
  apt_get -s "$@"
  local removed
  removed=$(awk '$1 == "Remv" { printf "%s ", $2 }' "$log")
  if [ -n "$removed" ]; then
    tell "$0: apt-get $1 would remove ${removed% }" >&2
    [ "${ZENDRITH_ALLOW_REMOVALS:-}" = yes ] ||
      { echo "$0: nothing installed; ZENDRITH_ALLOW_REMOVALS=yes lets it remove them" >&2; exit 1; }
  fi
  apt_get "$@"
  installed=yes
}

# Said last, whatever ends the script.
trap 'status=$?; rm -f "$log"; [ "$status" -ne 0 ] || [ -n "$installed" ] || echo "Nothing to install: what $purpose needs is here"' EXIT
install_missing "${packages[@]}"
case "$purpose" in debian | debian-emulated) exit 0 ;; esac

control=$root/debian/control
# The release tarball, an upstream one, carries no debian/.
[ -f "$control" ] || {
  echo "$0: $control is missing: the build's packages are listed in it, which a checkout" \
    "or the Debian source package has, and the release tarball has not" >&2
  exit 1
}
unmet=
if ! checked=$(dpkg-checkbuilddeps "${profile[@]}" "$control" 2>&1); then
  unmet=$(sed -n 's/^dpkg-checkbuilddeps: error: [Uu]nmet build dependencies: //p' <<<"$checked")
  [ -n "$unmet" ] || { tell "$0: cannot read $control:"$'\n'"$checked" >&2; exit 1; }
fi
if [ -n "$unmet" ]; then
  # Only plain Debian package names reach apt, or the terminal unfiltered.
  # shellcheck disable=SC2016 # for awk
  bad=$(awk '{ gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>/, ""); n = split($0, names, /[,| \t]+/)
    for (i = 1; i <= n; i++) { sub(/:[a-z0-9-]+$/, "", names[i])
      if (names[i] != "" && names[i] !~ /^[a-z0-9][a-z0-9+.-]+$/) { printf "%s\"%s\"", sep, names[i]; sep = ", " } } }' <<<"$unmet")
  [ -z "$bad" ] || { tell "$0: $control names $bad, which are no Debian package names: nothing installed" >&2; exit 1; }
  line="apt-get build-dep -y --no-install-recommends ${profile[*]:+${profile[*]} }$root"
  need_root "$unmet" "$line"
  tell "Installing the build's dependencies $unmet${sudo:+ with sudo}"
  update
  guarded build-dep -y -qq --no-install-recommends "${profile[@]}" "$root"
fi
if [ "$purpose" = test ]; then
  clang=$(dpkg-query -W -f='${Depends}' clang | grep -o 'clang-[0-9][0-9]*' | head -n 1)
  install_missing "libclang-rt-${clang#clang-}-dev"
fi
