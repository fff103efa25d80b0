#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: debian.sh STEP [RELEASE [ARCH]]
# Builds and checks the Debian package with Debian's own tools, each in a
# session of its own, from /dev/null, as root in a mount and process
# namespace of its own, what it prints filtered (docs/debian.md). RELEASE is
# bookworm, trixie, unstable...; ARCH this machine's by default. Results go
# to build-debian/ (or ZENDRITH_DEBIAN_OUT, the caller's): the source
# package, and each build in RELEASE-ARCH/.
#
# Steps:
#   ids                 as root: give root subordinate ids if it has none
#   tarball R [A]       a root of R for A by mmdebstrap, in sbuild's cache
#                       (~/.cache/sbuild/R-A.tar), unless one is whole and
#                       less than a week old
#   source              the release tarball and debian/ (in a checkout, the
#                       commit's) as a source package; past the release's
#                       tag vVERSION, a snapshot's, VERSION+gitDATE.HASH-1
#   sbuild R [A]        sbuild --chroot-mode=unshare, with the whole suite;
#                       another processor under qemu-user
#   autopkgtest R [A]   the package tested installed (autopkgtest -- unshare)
#   piuparts R [A]      as root, as a mapped root: installed, removed, purged
#   cross R A           sbuild for A in this machine's root of R, cross-built
#   lintian R [A]       R's own lintian --pedantic, in a fresh root of R
#   blhc R [A]          blhc on the build's log
#   reprotest           as a user: the source package built twice here
#   suite R [A]         the suite and static checks from the source package,
#                       in a fresh root (.ci/fresh-root/control)
#   all R [A]           source, tarball, sbuild, autopkgtest, piuparts (where
#                       it can run), lintian and blhc
#
# ZENDRITH_WAIT_SCALE goes to the suite inside (10 where emulated). A step
# that fails is named, and the run stops with status 1; a kill (INT, TERM,
# HUP) ends the tool, removes what it left in TMPDIR, and exits with 128 and
# the signal's number.
set -euo pipefail
# The opening comment is the usage; a wrong argument gets its first line.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; "" | -*) usage_error ;; esac

me=debian.sh
# A CDPATH would send the cd below elsewhere, and make it print.
unset CDPATH
root=$(cd "$(dirname "$0")/.." && pwd)
# For printable, the filter of everything said, and apart.
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
# What is said goes through the filter, as it may hold the branch's text; a
# terminal gone does not turn a signal's status into a write's failure.
say() { printf '%s: %s\n' "$me" "$*" | printable >&2 || true; }
shown() { printf '%s\n' "$*" | printable || true; }
fail() { say "$*"; exit 1; }
# The factor the suites inside take, checked here once.
# shellcheck source=scripts/lib/wait-scale.sh
. "$root/scripts/lib/wait-scale.sh"
scaled_wait scale 1 || exit 2
scale=${ZENDRITH_WAIT_SCALE:-1}
step=$1
shift
release=${1:-}
arch=${2:-$(dpkg --print-architecture)}
case "$step" in
  ids | source | reprotest) [ $# -eq 0 ] || usage_error ;;
  cross) [[ $# -eq 2 && $release =~ ^[a-z][a-z0-9-]*$ && $arch =~ ^[a-z0-9]+$ ]] || usage_error ;;
  tarball | sbuild | autopkgtest | piuparts | lintian | blhc | all | suite)
    [[ $# -ge 1 && $# -le 2 && $release =~ ^[a-z][a-z0-9-]*$ && $arch =~ ^[a-z0-9]+$ ]] || usage_error ;;
  *) usage_error ;;
esac
# Relative folders are taken from here: a name such as -x is then no option.
absolute() { if [[ $1 == /* ]]; then echo "$1"; else echo "$PWD/$1"; fi; }
# Resolved once: a link on the way (another user's in /tmp) read again at
# each use could be pointed elsewhere after the check.
out=$(realpath -m -- "$(absolute "${ZENDRITH_DEBIAN_OUT:-$root/build-debian}")")
tmpdir=$(absolute "${TMPDIR:-/tmp}")
cache=
case "$step" in
  ids | source | lintian | blhc | reprotest) ;;
  *)
    [ -n "${XDG_CACHE_HOME:-}${HOME:-}" ] ||
      fail "neither XDG_CACHE_HOME nor HOME is set, and the roots are kept in sbuild/ of one"
    cache=$(realpath -m -- "$(absolute "${XDG_CACHE_HOME:-$HOME/.cache}")/sbuild")
    ;;
esac

read -r uid_start uid_count gid_start gid_count _ <<<"$(apart_root_ids)" || true
# As root each tool has a mount and process namespace of its own: the kernel
# ends all it started and undoes all it mounted. Its /etc/subuid and subgid
# hold root's lines alone, as util-linux 2.38's unshare --map-auto (which
# autopkgtest calls) takes root's range from the first line, whoever's.
# A user's tools make namespaces of their own.
contained=() deathsig=TERM
if [ "$(id -u)" -eq 0 ] && unshare --mount --pid --fork --mount-proc true 2>/dev/null; then
  # shellcheck disable=SC2016 # the inner shell expands them
  contained=(unshare --mount --pid --fork --mount-proc --kill-child sh -c 'for f in subuid subgid; do
    grep -E "^(root|0):" "/etc/$f" >"$TMPDIR/../$f"; [ ! -e "/etc/$f" ] || mount --bind "$TMPDIR/../$f" "/etc/$f" || exit
    done; exec "$@"' sh)
  deathsig=KILL
fi
# util-linux 2.38 and 2.41 both read OUTER,INNER,COUNT.
mapped_root=(unshare --user --map-users="$uid_start,0,$uid_count" --map-groups="$gid_start,0,$gid_count"
  --setuid 0 --setgid 0 --mount --pid --fork --mount-proc --kill-child)
piuparts_cannot() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "it runs only as root"
  elif [ -z "$gid_count" ] || ! "${mapped_root[@]}" true 2>/dev/null; then
    echo "root cannot make a user namespace of its subordinate ids here (debian.sh ids gives them)"
  fi
}
work='' tool='' current=''
# A kill ends the tool's session at once, and with it its namespaces;
# clean_work removes what they leave.
end_tool() {
  [ -n "$tool" ] || return 0
  kill -KILL -- "-$tool" "$tool" 2>/dev/null || true
  wait "$tool" 2>/dev/null || true
  tool=
}
# What the mapped ids own, a user removes mapped again.
clean_work() {
  [ -n "$work" ] && [ -d "$work" ] || return 0
  # unshare --map-auto with no line of the user's can hang (util-linux 2.41).
  rm -rf --one-file-system "$work" 2>/dev/null ||
    { grep -qE "^($(id -un)|$(id -u)):" /etc/subuid 2>/dev/null &&
      unshare --map-auto --map-root-user rm -rf --one-file-system "$work" 2>/dev/null; } || true
  [ ! -e "$work" ] || say "left in $work, owned by ids it cannot remove as $(id -un): remove it as root"
  work=
}
on_signal() {
  trap '' INT TERM HUP
  say "stopped by SIG$1 during ${current:-setup}"
  end_tool
  clean_work
  exit "$2"
}
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP
partial=''
trap 'end_tool; clean_work; rm -f -- ${partial:+"$partial"}' EXIT

# A folder that others share: no one else may put a link or a file in it or
# in place of it. It is locked for the run; the wait for another run's lock
# is in the background, where a signal's trap cuts it short.
shared() { # folder
  local folder=$1 owner mode sticky=0 lock
  mkdir -p -- "$folder"
  while :; do
    read -r owner mode < <(stat -c '%u %a' -- "$folder")
    case "$owner" in "$(id -u)" | 0) ;; *) fail "$1: $folder is another user's: give another folder" ;; esac
    [ $((8#$mode & 8#022)) -eq 0 ] || [ $((8#$mode & sticky)) -ne 0 ] ||
      fail "$1: others may write in $folder: give another folder"
    [ "$folder" != / ] || break
    folder=$(dirname -- "$folder") sticky=8#1000
  done
  exec {lock}<"$1"
  flock -n "$lock" && return
  say "waiting for another run that uses $1"
  flock "$lock" &
  tool=$!
  wait "$tool"
  tool=
}

work=$(mktemp -d -- "$tmpdir/zendrith-debian.XXXXXX" 2>/dev/null) ||
  fail "TMPDIR: cannot make a folder in $tmpdir"
# Every id the tools use passes it; they make their folders under names of
# their own, which no other user, nor another run's tools, can list.
chmod 711 "$work"
mkdir -m 1733 "$work/tmp"
# The mapped ids of an unpacked root must pass every folder down to it.
passable() {
  local folder
  subids
  folder=$(dirname "$work")
  while [ "$folder" != / ]; do
    [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
      fail "TMPDIR: the tools' mapped ids cannot pass $folder; set TMPDIR to a folder such as /tmp"
    folder=$(dirname "$folder")
  done
}

needs() { command -v "$1" >/dev/null || fail "$1 is missing: scripts/install-deps.sh debian installs it"; }

# Runs a tool apart, contained, filtered, reading tool_input or /dev/null.
# Should this script be killed outright, the tool gets a KILL as its parent
# dies, or a user's a TERM, on which sbuild and the others clean up; and it
# gets the signals' default actions back from a caller that ignores them.
tool_input=''
run() { # step name, command...
  current=$1
  shift
  shown "== $current: $*"
  local status=0 said filter
  exec {said}> >(exec perl -e "$printable_perl")
  filter=$!
  (
    exec <"${tool_input:-/dev/null}" >&"$said" 2>&1
    # A root's folders made under the caller's umask (077 in CI) would shut
    # out its own users, such as autopkgtest's testbed's /dev.
    umask 022
    # Nor the caller's folder (the checkout, often) to write in.
    cd "$work"
    # Nothing else of this script's reaches the tool: not its locks, nor
    # what its caller left open (a terminal, a runner's pipes).
    close_above_2
    # Nor POSIXLY_CORRECT: under it util-linux's mount, which mmdebstrap
    # calls, takes no option after the first operand.
    TMPDIR=$work/tmp exec setsid setpriv --pdeathsig "$deathsig" -- "${contained[@]}" \
      env -u POSIXLY_CORRECT --default-signal=HUP,INT,TERM "$@"
  ) &
  tool=$!
  exec {said}>&-
  wait "$tool" || status=$?
  tool=
  # Something the tool left running may hold the filter's pipe for ever.
  apart_gone 10 "$filter"
  ! kill -0 "$filter" 2>/dev/null || [[ $(cat "/proc/$filter/stat" 2>/dev/null) == *") Z "* ]] ||
    say "$current: something it left was still running, its output no longer shown"
  kill -KILL "$filter" 2>/dev/null || true
  wait "$filter" 2>/dev/null || true
  [ "$status" -eq 0 ] || fail "$current failed (status $status)"
  current=
}

# The version, worked out once, so that a commit made meanwhile changes no
# file's name (which carries no epoch); a snapshot's (DATE the commit's day
# in UTC) sorts after the release it follows, and no two trees share one.
released=$(sed -n '1s/^[^(]*(\([0-9]*:\)\{0,1\}\([^)-]*\)-.*/\2/p' "$root/debian/changelog")
upstream=$released head=''
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  head=$(git -C "$root" rev-parse HEAD)
  [ "$(git -C "$root" rev-parse -q --verify "refs/tags/v$released^{commit}" 2>/dev/null)" = "$head" ] ||
    upstream+=$(TZ=UTC git -C "$root" log -1 --date=format-local:+git%Y%m%d. --format=%cd%h --abbrev=7 "$head")
fi
version=$upstream-$(sed -n '1s/^[^(]*([^)]*-\([^)-]*\)).*/\1/p' "$root/debian/changelog")
dsc() {
  local file=$out/zendrith_$version.dsc
  [ -f "$file" ] || fail "no source package in $out: run '$me source' first"
  echo "$file"
}
root_tarball() { # the root the tarball step made
  local tarball=$cache/$release-$arch.tar
  [ -f "$tarball" ] || fail "no root of $release for $arch: run '$me tarball $release $arch' first"
  echo "$tarball"
}
built() { # the build's folder
  local folder=$out/$release-$arch
  [ -n "$(find "$folder" -maxdepth 1 -name 'zendrith_*.deb' 2>/dev/null)" ] ||
    fail "no package built for $release $arch in $out: run '$me sbuild $release $arch' first"
  echo "$folder"
}
# Other processors than this one run emulated, under qemu-user.
check_binfmt() {
  case "$(dpkg --print-architecture):$arch" in "$arch:$arch" | amd64:i386) return 0 ;; esac
  local handler=qemu-$arch
  case "$arch" in arm64) handler=qemu-aarch64 ;; armhf | armel) handler=qemu-arm ;; ppc64el) handler=qemu-ppc64le ;; esac
  grep -qx enabled "/proc/sys/fs/binfmt_misc/$handler" 2>/dev/null ||
    fail "$arch runs under qemu-user, and its binfmt handler is not enabled here; as root: update-binfmts --enable $handler"
  # Emulated, the suites inside are slower.
  [ -n "${ZENDRITH_WAIT_SCALE:-}" ] || scale=10
}

# shadow's usermod locks the files, writes them anew and renames them.
step_ids() {
  [ "$(id -u)" -eq 0 ] || fail "ids: only root changes /etc/subuid and /etc/subgid"
  [ -z "$gid_count" ] || { echo "root has subordinate ids already: $uid_start-$((uid_start + uid_count - 1))"; return 0; }
  local start
  start=$(subids_free)
  [ $((start + 65535)) -le 4294967295 ] || fail "ids: /etc/subuid leaves no room for a range of 65536 ids below 2^32"
  usermod --add-subuids "$start-$((start + 65535))" --add-subgids "$start-$((start + 65535))" root 2>&1 |
    printable >&2 || fail "ids: usermod failed"
  echo "root:$start:65536 added to /etc/subuid and /etc/subgid"
}

# A user's tools map their roots to the user's subordinate ids; without
# them mmdebstrap and the others fail, or fall back to other modes.
subids() {
  [ "$(id -u)" -ne 0 ] || return 0
  local user file
  user=$(id -un)
  for file in /etc/subuid /etc/subgid; do
    grep -qE "^($user|$(id -u)):" "$file" 2>/dev/null ||
      fail "$user has no subordinate ids in $file, which the tools map a root to; as root: usermod --add-subuids $(subids_free)-$(($(subids_free) + 65535)) --add-subgids $(subids_free)-$(($(subids_free) + 65535)) $user"
  done
}
subids_free() { cat /etc/subuid /etc/subgid 2>/dev/null | awk -F: 'BEGIN { e = 100000 } NF == 3 && $2 + $3 > e { e = $2 + $3 } END { printf "%.0f\n", e }'; }

# A mirror frozen on a date has expired Release files: the roots accept them
# where its URL, ZENDRITH_DEBIAN_SNAPSHOT or this machine's apt says so.
frozen_mirror() { # the name of the array of mmdebstrap's options to add to
  local -n to=$1
  [[ "${ZENDRITH_DEBIAN_MIRROR:-}" == *snapshot* || -n "${ZENDRITH_DEBIAN_SNAPSHOT:-}" ||
    "$(apt-config dump Acquire::Check-Valid-Until 2>/dev/null)" == *'"false";'* ]] || return 0
  to+=(--aptopt='Acquire::Check-Valid-Until "false"')
}

step_tarball() {
  local tarball=$cache/$release-$arch.tar options=()
  if [ -n "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    # Cut at a member's end, tar -t lists it without a word: whole is up to
    # the end-of-archive block.
    if [[ $(tar -tRf "$tarball" 2>/dev/null | tail -n 1) =~ ^block\ [0-9]+:\ \*\*\ Block\ of\ NULs\ \*\*$ ]]; then
      echo "$tarball: less than a week old"
      return 0
    fi
    say "$tarball is no whole tar file: made again"
  fi
  needs mmdebstrap
  check_binfmt
  passable
  frozen_mirror options
  run "mmdebstrap $release $arch" mmdebstrap --mode=unshare --variant=buildd --arch="$arch" --skip=output/mknod \
    "${options[@]}" "$release" "$work/root.tar" ${ZENDRITH_DEBIAN_MIRROR:+"$ZENDRITH_DEBIAN_MIRROR"}
  # Whole or not at all: copied to a name of its own beside it, then renamed.
  # Under the cache's lock, no other run's copy is live: a killed run's goes.
  rm -f -- "$cache/.$release-$arch.tar."??????
  partial=$(mktemp -- "$cache/.$release-$arch.tar.XXXXXX")
  cp -- "$work/root.tar" "$partial"
  chmod 644 "$partial"
  mv -f -- "$partial" "$tarball"
  partial=
  echo "$tarball: made"
}

step_source() {
  [ -n "$released" ] || fail "cannot read the version from debian/changelog"
  local name=zendrith-$upstream link
  needs dpkg-source
  mkdir "$work/source"
  run "release tarball" bash "$root/scripts/release-tarball.sh" "$root" "$work/source/$name.tar.gz"
  mv "$work/source/$name.tar.gz" "$work/source/zendrith_$upstream.orig.tar.gz"
  tar -xzf "$work/source/zendrith_$upstream.orig.tar.gz" -C "$work/source"
  # In a checkout, the packaging is the commit's, as the tarball is: not what
  # a dpkg-buildpackage there left in debian/, nor uncommitted changes.
  if [ -n "$head" ]; then
    git -C "$root" archive --format=tar "$head" debian | tar -x -C "$work/source/$name"
    # A snapshot's entry goes first, in the first one's name and distribution.
    if [ "$upstream" != "$released" ]; then
      local changelog=$work/source/$name/debian/changelog entry
      entry=$(sed -n "1s/(.*)/($version)/p" "$changelog")
      printf '%s\n\n  * Snapshot of commit %s.\n\n%s  %s\n\n' "$entry" "$head" \
        "$(sed -n '/^ -- /{s/  [^ ].*, .*//p;q;}' "$changelog")" \
        "$(LC_ALL=C TZ=UTC git -C "$root" log -1 --date=format-local:'%a, %d %b %Y %H:%M:%S +0000' --format=%cd "$head")" \
        | cat - "$changelog" >"$changelog.new"
      mv "$changelog.new" "$changelog"
    fi
  else
    cp -R "$root/debian" "$work/source/$name/"
  fi
  # dpkg-source runs as root: it reads no file that a link of the branch's
  # names outside its tree, such as /etc/shadow.
  while IFS= read -r -d '' link; do
    [[ $(readlink -m -- "$link") == "$work/source/$name"/* ]] ||
      fail "source: ${link#"$work/source/"} is a link out of the source tree, to $(readlink -- "$link"): not followed"
  done < <(find "$work/source/$name" -type l -print0)
  run "dpkg-source" env -C "$work/source" dpkg-source -b "$name"
  cp --remove-destination "$work/source/zendrith_"* "$out/"
  dsc
}

# sbuild's configuration names the unpacked root's folder as a string of
# Perl's, whatever it holds, in which only \\ and ' are escaped.
sbuilt() { # step name, its root's name (R-A), the command up to sbuild's own options
  local name=$1 chroot=$2 source template=$work/tmp/sbuild.XXXXXXXXXX
  shift 2
  source=$(dsc)
  needs sbuild
  passable
  [ -f "$cache/$chroot.tar" ] ||
    fail "no root of ${chroot%-*} for ${chroot##*-}: run '$me tarball ${chroot%-*} ${chroot##*-}' first"
  mkdir -m 755 "$work/build"
  cp "$out/zendrith_$version".* "$out/zendrith_$upstream.orig.tar.gz" "$work/build/"
  template=${template//\\/\\\\}
  template=${template//\'/\\\'}
  printf '%s\n' "\$unshare_tmpdir_template = '$template';" \
    "\$build_environment = { 'ZENDRITH_WAIT_SCALE' => '$scale' };" '1;' >"$work/sbuild.conf"
  run "$name" env -C "$work/build" SBUILD_CONFIG="$work/sbuild.conf" "$@" --chroot="$chroot" --jobs="$(nproc)" --verbose \
    --no-run-lintian --no-run-piuparts --no-run-autopkgtest "$work/build/$(basename "$source")"
  rm -rf --one-file-system "${out:?}/$release-$arch"
  mkdir "$out/$release-$arch"
  cp -L "$work/build"/zendrith_*.deb "$work/build"/zendrith_*.changes "$work/build"/zendrith_*.buildinfo \
    "$out/$release-$arch/"
  cp -L "$work/build/zendrith_${version}_$arch.build" "$out/$release-$arch/build.log"
  shown "$(ls "$out/$release-$arch"/zendrith_*.deb)"
}

step_sbuild() {
  check_binfmt
  sbuilt "sbuild $release $arch" "$release-$arch" sbuild --chroot-mode=unshare --dist="$release" --arch="$arch"
}

# The root is named: autopkgtest's unshare (5.28) looks in /sbuild, not in
# sbuild/ of XDG_CACHE_HOME.
autopkgtested() { # step name, autopkgtest's options and packages
  local tarball
  tarball=$(root_tarball)
  needs autopkgtest
  check_binfmt
  passable
  run "$1" autopkgtest --apt-upgrade "${@:2}" \
    -- unshare --release "$release" --arch "$arch" --tarball "$tarball" --prefix "$work/tmp/autopkgtest."
}

step_autopkgtest() {
  local folder source
  folder=$(built)
  source=$(dsc)
  autopkgtested "autopkgtest $release $arch" --env=ZENDRITH_WAIT_SCALE="$scale" \
    --output-dir="$work/autopkgtest" "$folder"/zendrith_*.deb "$source"
}

# The package's scripts run as the mapped root of a user namespace, seeing
# none of the machine's processes. piuparts makes no device in the root
# unpacked there: it finds a link to its own ptmx, and a /dev/null.
step_piuparts() {
  local folder tarball cannot at debs
  cannot=$(piuparts_cannot)
  [ -z "$cannot" ] || fail "piuparts: not run, as $cannot; Salsa CI runs it on a machine of its own"
  folder=$(built)
  tarball=$(root_tarball)
  needs piuparts
  check_binfmt
  passable
  # Its name shows in every command line: the packages are fixed before the
  # mapped root, which makes the root there, gets the folder, and no one
  # else may write in it.
  at=$(mktemp -d -- "$work/piuparts.XXXXXX")
  install -m 644 "$folder"/zendrith_*.deb "$at/"
  debs=("$at"/zendrith_*.deb)
  chmod 755 "$at"
  chown "$uid_start:$gid_start" "$at"
  local contained=("${mapped_root[@]}")
  # debconf's templates' folder, which mmdebstrap takes away, is a used
  # system's, not the package's leftover. The mapped root may not pass to
  # the cache (root's home under umask 077): root opens the tarball.
  tool_input=$tarball
  # shellcheck disable=SC2016 # the inner shell expands them
  run "piuparts root" sh -c 'mkdir "$1" && tar --exclude="./dev/*" -xf - -C "$1" && cd "$1" && mkdir -p var/cache/debconf/tmp.ci dev/pts dev/shm && ln -sfn pts/ptmx dev/ptmx && : >dev/null' \
    sh "$at/root"
  tool_input=''
  run "piuparts $release $arch" env HOME="$work/tmp" piuparts --distribution="$release" --arch="$arch" \
    ${ZENDRITH_DEBIAN_MIRROR:+--mirror="$ZENDRITH_DEBIAN_MIRROR"} \
    --existing-chroot="$at/root" --tmpdir="$work/tmp" "${debs[@]}"
}

# R's lintian, not this machine's, in a root made and thrown away (/dev/null)
# by mmdebstrap, whose hook runs it there on a copy of the packages.
step_lintian() {
  local folder source options=()
  folder=$(built)
  source=$(dsc)
  needs mmdebstrap
  passable
  mkdir -m 755 "$work/lintian"
  cp "$source" "$out/zendrith_$version".debian.* "$out/zendrith_$upstream.orig.tar.gz" \
    "$folder"/zendrith_*.deb "$work/lintian/"
  chmod 644 "$work/lintian"/*
  frozen_mirror options
  # The hooks read the folder from the environment, whatever its name holds.
  # shellcheck disable=SC2016 # mmdebstrap's hooks expand them
  run "lintian $release" env ZENDRITH_LINTIAN_IN="$work/lintian" \
    mmdebstrap --mode=unshare --variant=apt --include=lintian --skip=output/mknod "${options[@]}" \
    --customize-hook='mkdir "$1/zendrith" && cp "$ZENDRITH_LINTIAN_IN"/* "$1/zendrith/"' \
    --customize-hook='chroot "$1" sh -c "lintian --version && cd /zendrith && lintian --pedantic --fail-on error,warning --display-info *.dsc *.deb"' \
    "$release" /dev/null ${ZENDRITH_DEBIAN_MIRROR:+"$ZENDRITH_DEBIAN_MIRROR"}
}

# As Debian's cross-building QA and Salsa CI make it. sbuild copies this
# machine's apt solver into a root that has none, which a newer libapt
# cannot run (Debian 13 keeps it in apt-utils): the root gets its own.
step_cross() {
  local native
  native=$(dpkg --print-architecture)
  sbuilt "sbuild $release $native for $arch" "$release-$native" DEB_BUILD_OPTIONS=nocheck sbuild \
    --chroot-mode=unshare --dist="$release" --build="$native" --host="$arch" --profiles=cross,nocheck \
    --chroot-setup-commands='apt-get update' --chroot-setup-commands='apt-get install -y apt-utils'
}

step_blhc() {
  local folder
  folder=$(built)
  needs blhc
  run "blhc" blhc --all --debian --line-numbers "$folder/build.log"
}

# Its builds run the branch's debian/rules here: never as the machine's root.
step_reprotest() {
  [ "$(id -u)" -ne 0 ] ||
    fail "reprotest: not run as root, as it builds the branch's debian/rules on this machine as its caller; run it as a user: scripts/debian.sh reprotest"
  local source unmet
  source=$(dsc)
  needs reprotest
  unmet=$(dpkg-checkbuilddeps -P nocheck "$root/debian/control" 2>&1) ||
    fail "reprotest builds on this machine, which lacks what the build needs (scripts/install-deps.sh run installs it): $unmet"
  mkdir -m 755 "$work/reprotest"
  cp "$out/zendrith_$version".* "$out/zendrith_$upstream.orig.tar.gz" "$work/reprotest/"
  # The suite has its run in sbuild; here only the package's bytes count.
  # Varying the user needs sudo and a second user, which a CI root lacks.
  run "reprotest" env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
    reprotest --min-cpus="$(nproc)" --vary=-user_group --store-dir="$work/reprotest/differences" \
    "$work/reprotest/$(basename "$source")" -- null
  shown "$me: reprotest passed; its builds ran in the caller's pid namespace, as in a user namespace of the caller's id alone their fakeroot cannot chown to root"
}

# The project's control file, not debian/tests: the suite run from source.
step_suite() {
  local source
  source=$(dsc)
  autopkgtested "suite $release $arch" --no-built-binaries --override-control="$root/.ci/fresh-root/control" \
    --env=ZENDRITH_WAIT_SCALE="$scale" --output-dir="$work/suite" "$source"
}

case "$step" in
  ids) ;;
  tarball) shared "$cache" ;;
  *) shared "$out"; [ -z "$cache" ] || shared "$cache" ;;
esac
case "$step" in
  all)
    step_source
    step_tarball
    step_sbuild
    step_autopkgtest
    steps="source, tarball, sbuild, autopkgtest, piuparts, lintian, blhc" left=''
    cannot=$(piuparts_cannot)
    if [ -z "$cannot" ]; then step_piuparts; else
      steps=${steps/piuparts, /}
      left="; piuparts was left out, as $cannot: run '$me piuparts $release $arch' as root where it can"
      shown "== piuparts: left out, as $cannot"
    fi
    step_lintian
    step_blhc
    shown "$me: all $release $arch: every step passed ($steps) in $SECONDS s$left"
    ;;
  *) "step_$step" ;;
esac
