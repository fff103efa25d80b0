#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: debian.sh STEP [RELEASE [ARCH]]
# Builds and checks the Debian package with Debian's own tools. Each tool
# runs in a session of its own, with no terminal and its input from
# /dev/null, and what it prints reaches the caller with its control
# characters taken out. RELEASE is bookworm, trixie, unstable...; ARCH is
# this machine's architecture by default. What a step makes goes to
# build-debian/ in the project (ZENDRITH_DEBIAN_OUT names another folder):
# the source package there, and the build of RELEASE for ARCH in RELEASE-ARCH/.
#
# Steps:
#   ids                 as root, once: give root a range of subordinate ids,
#                       on the first line of /etc/subuid and /etc/subgid,
#                       which unshare --map-auto reads (does nothing where
#                       root's line is first already)
#   tarball R [A]       a root of R for A, made by mmdebstrap, in sbuild's
#                       cache (~/.cache/sbuild/R-A.tar), unless the one there
#                       is less than a week old
#   source              the release tarball as the orig.tar.gz, with debian/,
#                       made into a source package by dpkg-source; in a
#                       checkout, both are the commit's
#   sbuild R [A]        sbuild --chroot-mode=unshare of the source package,
#                       with the whole suite in dh_auto_test; other
#                       processors run under qemu-user where their binfmt
#                       handler is enabled
#   autopkgtest R [A]   the package built for R and A, tested installed in a
#                       fresh root (autopkgtest -- unshare)
#   piuparts R [A]      as root: the package installed, removed and purged
#   lintian R [A]       lintian --pedantic on the source and binary packages
#   blhc R [A]          blhc on the build's log
#   reprotest           the source package built twice, under variations
#   suite R [A]         the README's test command's suite and static checks
#                       on the source package, in a fresh root of R for A
#                       (.ci/fresh-root/control, autopkgtest -- unshare)
#   all R [A]           source, tarball, sbuild, autopkgtest, piuparts (as
#                       root), lintian and blhc
#
# ZENDRITH_WAIT_SCALE goes to the suite inside; an emulated build that has
# none takes 10. A step that fails is named, and the run stops with status
# 1; a kill (INT, TERM, HUP) ends the tool's whole session, removes what it
# left in TMPDIR, and exits with 128 and the signal's number.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; "" | -*) usage_error ;; esac

me=debian.sh
# A CDPATH would send the cd below elsewhere, and make it print.
unset CDPATH
say() { echo "$me: $*" >&2; }
fail() { say "$*"; exit 1; }
root=$(cd "$(dirname "$0")/.." && pwd)
out=${ZENDRITH_DEBIAN_OUT:-$root/build-debian}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/sbuild
# The factor every wait takes, checked here once; the suites inside get it.
# shellcheck source=scripts/lib/wait-scale.sh
. "$root/scripts/lib/wait-scale.sh"
# For printable_program, the filter of what each tool prints.
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
session_wait='' session_wait_said=''
scaled_wait session_wait 60 || exit 2
scale=${ZENDRITH_WAIT_SCALE:-1}
step=$1
shift
release=${1:-}
arch=${2:-$(dpkg --print-architecture)}
case "$step" in
  ids | source | reprotest) [ $# -eq 0 ] || usage_error ;;
  tarball | sbuild | autopkgtest | piuparts | lintian | blhc | all | suite)
    [[ $# -ge 1 && $# -le 2 && $release =~ ^[a-z][a-z0-9-]*$ && $arch =~ ^[a-z0-9]+$ ]] || usage_error ;;
  *) usage_error ;;
esac

work=
tool=
filter=
current=
# A kill ends the tool's session and whatever else still runs in the work
# folder (an unpacked root's processes), by their ids, then unmounts and
# removes what they left there.
end_tool() {
  if [ -n "$tool" ]; then
    kill -TERM -- "-$tool" "$tool" 2>/dev/null || true
    local deadline=$((SECONDS + session_wait))
    while kill -0 -- "-$tool" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 1
    done
    if kill -0 -- "-$tool" 2>/dev/null; then
      say "the tool's session outlived $session_wait_said: killed"
      kill -KILL -- "-$tool" 2>/dev/null || true
    fi
    tool=
  fi
  [ -z "$filter" ] || kill "$filter" 2>/dev/null || true
  filter=
}
in_work() {
  local link pid
  for link in /proc/[0-9]*/root /proc/[0-9]*/cwd; do
    pid=${link#/proc/}
    pid=${pid%%/*}
    [[ "$(readlink "$link" 2>/dev/null)" == "$work"/* ]] && echo "$pid"
  done | sort -u
  return 0
}
clean_work() {
  [ -n "$work" ] && [ -d "$work" ] || return 0
  local pids
  pids=$(in_work)
  # shellcheck disable=SC2086 # one process id a line
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  if [ "$(id -u)" -eq 0 ]; then
    local mount
    # findmnt writes a space as \x20.
    findmnt -rn -o TARGET | below="${work// /\\x20}/" awk 'index($0, ENVIRON["below"]) == 1' | sort -r |
      while IFS= read -r mount; do
        umount -l "$(printf '%b' "$mount")" || say "cannot unmount $mount"
      done
  fi
  rm -rf "$work" 2>/dev/null ||
    unshare --map-auto --map-root-user rm -rf "$work" 2>/dev/null ||
    true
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
trap 'end_tool; clean_work' EXIT

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-debian.XXXXXX")
# The tools run from other folders, and the folders above it are checked up
# to /: from a relative TMPDIR, it is taken from here.
[[ $work == /* ]] || work=$PWD/$work
chmod 755 "$work"
mkdir -m 1777 "$work/tmp"
# The mapped ids of an unpacked root must pass every folder down to it.
passable() {
  local folder
  folder=$(dirname "$work")
  while [ "$folder" != / ]; do
    [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
      fail "TMPDIR: the tools' mapped ids cannot pass $folder; set TMPDIR to a folder such as /tmp"
    folder=$(dirname "$folder")
  done
}

needs() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh debian installs it"
  done
}

# Runs a tool in its own session, filtered, and names it if it fails.
run() { # step name, command...
  current=$1
  shift
  echo "== $current: $*"
  mkfifo "$work/said"
  # perl itself in the background, so that the kill of $filter ends it.
  perl -pe "$printable_program" <"$work/said" &
  filter=$!
  local status=0
  # Should this script be killed with no chance to end it, the tool gets a
  # TERM all the same, on which sbuild and the others clean up after
  # themselves; it gets the signals' default actions back, which a caller
  # that ignores them (nohup, or a build that runs this) would otherwise pass
  # on to it.
  TMPDIR=$work/tmp setsid setpriv --pdeathsig TERM -- env --default-signal=HUP,INT,TERM "$@" \
    </dev/null >"$work/said" 2>&1 &
  tool=$!
  wait "$tool" || status=$?
  tool=
  wait "$filter" || true
  filter=
  rm -f "$work/said"
  [ "$status" -eq 0 ] || fail "$current failed (status $status)"
  current=
}

upstream() { sed -n '1s/^[^(]*(\([^)-]*\)-.*/\1/p' "$root/debian/changelog"; }
version() { sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$root/debian/changelog"; }
dsc() {
  local file
  file=$out/zendrith_$(version).dsc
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
# Processors this one runs without emulation.
emulated() {
  case "$(dpkg --print-architecture):$arch" in
    "$arch:$arch" | amd64:i386) return 1 ;;
  esac
  return 0
}
check_binfmt() {
  emulated || return 0
  local handler
  case "$arch" in
    arm64) handler=qemu-aarch64 ;; armhf | armel) handler=qemu-arm ;;
    riscv64) handler=qemu-riscv64 ;; ppc64el) handler=qemu-ppc64le ;;
    s390x) handler=qemu-s390x ;; *) handler=qemu-$arch ;;
  esac
  grep -qx enabled "/proc/sys/fs/binfmt_misc/$handler" 2>/dev/null ||
    fail "$arch runs under qemu-user, and its binfmt handler is not enabled here; as root: update-binfmts --enable $handler"
  # Emulated, everything is slower: the suites inside and this script's own
  # wait for a tool's session alike.
  if [ -z "${ZENDRITH_WAIT_SCALE:-}" ]; then
    scale=10
    ZENDRITH_WAIT_SCALE=$scale scaled_wait session_wait 60
  fi
}

step_ids() {
  [ "$(id -u)" -eq 0 ] || fail "ids: only root changes /etc/subuid and /etc/subgid"
  local file start content
  for file in /etc/subuid /etc/subgid; do
    touch "$file"
    if [ "$(sed -n '1s/:.*//p' "$file")" = root ]; then
      echo "$file: root's range is already first"
      continue
    fi
    grep -q '^root:' "$file" && fail "ids: $file gives root a range on a later line: move it to the first"
    # After every range there is.
    start=$(awk -F: 'BEGIN { e = 100000 } $2 + $3 > e { e = $2 + $3 } END { print e }' "$file")
    # Written in place, which keeps the file's owner and mode.
    content=$(printf 'root:%s:65536\n' "$start" && cat "$file")
    printf '%s\n' "$content" >"$file"
    echo "$file: root:$start:65536 added, first"
  done
}

step_tarball() {
  local tarball=$cache/$release-$arch.tar options=()
  if [ -n "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    echo "$tarball: less than a week old"
    return 0
  fi
  needs mmdebstrap
  check_binfmt
  passable
  mkdir -p "$cache"
  # A dated snapshot's Release files have expired; a mirror frozen on a
  # date, whatever its URL, says so with ZENDRITH_DEBIAN_SNAPSHOT.
  [[ "${ZENDRITH_DEBIAN_MIRROR:-}" != *snapshot* && -z "${ZENDRITH_DEBIAN_SNAPSHOT:-}" ]] ||
    options+=(--aptopt='Acquire::Check-Valid-Until "false"')
  run "mmdebstrap $release $arch" mmdebstrap --variant=buildd --arch="$arch" --skip=output/mknod \
    "${options[@]}" "$release" "$work/root.tar" ${ZENDRITH_DEBIAN_MIRROR:+"$ZENDRITH_DEBIAN_MIRROR"}
  mv "$work/root.tar" "$tarball"
}

step_source() {
  local version name
  version=$(upstream)
  [ -n "$version" ] || fail "cannot read the version from debian/changelog"
  name=zendrith-$version
  needs dpkg-source
  mkdir "$work/source"
  run "release tarball" bash "$root/scripts/release-tarball.sh" "$root" "$work/source/$name.tar.gz"
  mv "$work/source/$name.tar.gz" "$work/source/zendrith_$version.orig.tar.gz"
  tar -xzf "$work/source/zendrith_$version.orig.tar.gz" -C "$work/source"
  # In a checkout, the packaging is the commit's, as the tarball is: not what
  # a dpkg-buildpackage there left in debian/, nor uncommitted changes.
  if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
    git -C "$root" archive --format=tar HEAD debian | tar -x -C "$work/source/$name"
  else
    cp -R "$root/debian" "$work/source/$name/"
  fi
  run "dpkg-source" env -C "$work/source" dpkg-source -b "$name"
  mkdir -p "$out"
  cp "$work/source/zendrith_"* "$out/"
  dsc
}

step_sbuild() {
  local source build=$work/build jobs
  source=$(dsc)
  needs sbuild
  check_binfmt
  passable
  root_tarball >/dev/null
  mkdir -m 755 "$build"
  cp "$out/zendrith_$(version)".* "$out/zendrith_$(upstream).orig.tar.gz" "$build/"
  # The unpacked root goes in the work folder, which a kill cleans. Its
  # path, whatever it holds, as a string of Perl's, in which only a
  # backslash and a single quote are escaped.
  local template=$work/tmp/sbuild.XXXXXXXXXX
  template=${template//\\/\\\\}
  template=${template//\'/\\\'}
  cat >"$work/sbuild.conf" <<EOF
\$unshare_tmpdir_template = '$template';
\$build_environment = { 'ZENDRITH_WAIT_SCALE' => '$scale' };
1;
EOF
  jobs=$(nproc)
  run "sbuild $release $arch" env -C "$build" SBUILD_CONFIG="$work/sbuild.conf" \
    sbuild --chroot-mode=unshare --dist="$release" --arch="$arch" --chroot="$release-$arch" \
    --jobs="$jobs" --verbose --no-run-lintian --no-run-piuparts --no-run-autopkgtest \
    "$build/$(basename "$source")"
  rm -rf "${out:?}/$release-$arch"
  mkdir -p "$out/$release-$arch"
  cp -L "$build"/zendrith_*.deb "$build"/zendrith_*.changes "$build"/zendrith_*.buildinfo "$out/$release-$arch/"
  cp -L "$build/zendrith_$(version)_$arch.build" "$out/$release-$arch/build.log"
  ls "$out/$release-$arch"/zendrith_*.deb
}

step_autopkgtest() {
  local folder source tarball
  folder=$(built)
  source=$(dsc)
  tarball=$(root_tarball)
  needs autopkgtest
  check_binfmt
  passable
  # The root is named, not looked up: autopkgtest's unshare (5.28) looks in
  # /sbuild, not in sbuild/ of XDG_CACHE_HOME, wherever that is set.
  run "autopkgtest $release $arch" autopkgtest --apt-upgrade --env=ZENDRITH_WAIT_SCALE="$scale" \
    --output-dir="$work/autopkgtest" "$folder"/zendrith_*.deb "$source" \
    -- unshare --release "$release" --arch "$arch" --tarball "$tarball" --prefix "$work/tmp/autopkgtest."
}

step_piuparts() {
  local folder tarball
  [ "$(id -u)" -eq 0 ] || fail "piuparts: only root runs piuparts"
  folder=$(built)
  tarball=$(root_tarball)
  needs piuparts
  check_binfmt
  # piuparts reads only gzip's tarballs: it gets the root unpacked.
  mkdir "$work/piuparts-root"
  tar -xf "$tarball" -C "$work/piuparts-root"
  # mmdebstrap takes away the folder in which debconf keeps templates, which
  # the first install of any package with templates makes again: made here,
  # it is the state a used system starts from, and not the package's leftover.
  mkdir -p "$work/piuparts-root/var/cache/debconf/tmp.ci"
  run "piuparts $release $arch" piuparts --distribution="$release" --arch="$arch" \
    ${ZENDRITH_DEBIAN_MIRROR:+--mirror="$ZENDRITH_DEBIAN_MIRROR"} \
    --existing-chroot="$work/piuparts-root" --tmpdir="$work/tmp" "$folder"/zendrith_*.deb
}

step_lintian() {
  local folder source
  folder=$(built)
  source=$(dsc)
  needs lintian
  run "lintian" lintian --pedantic --fail-on error,warning --display-info "$source" "$folder"/zendrith_*.deb
}

step_blhc() {
  local folder
  folder=$(built)
  needs blhc
  run "blhc" blhc --all --debian --line-numbers "$folder/build.log"
}

step_reprotest() {
  local source unmet
  source=$(dsc)
  needs reprotest
  # Its builds are this machine's own, with the packages installed here.
  unmet=$(dpkg-checkbuilddeps -P nocheck "$root/debian/control" 2>&1) ||
    fail "reprotest builds on this machine, which lacks what the build needs (scripts/install-deps.sh run installs it): $unmet"
  mkdir -m 755 "$work/reprotest"
  cp "$out/zendrith_$(version)".* "$out/zendrith_$(upstream).orig.tar.gz" "$work/reprotest/"
  # The suite has its run in sbuild; here only the package's bytes count.
  # Varying the user needs sudo and a second user, which a CI root lacks.
  run "reprotest" env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
    reprotest --min-cpus="$(nproc)" --vary=-user_group --store-dir="$work/reprotest/differences" \
    "$work/reprotest/$(basename "$source")" -- null
}

# The project's own control file, not debian/tests: the suite and the static
# checks of the release's own tools, run from the source as a user would.
step_suite() {
  local source tarball
  source=$(dsc)
  tarball=$(root_tarball)
  needs autopkgtest
  check_binfmt
  passable
  run "suite $release $arch" autopkgtest --apt-upgrade --no-built-binaries --override-control="$root/.ci/fresh-root/control" \
    --env=ZENDRITH_WAIT_SCALE="$scale" --output-dir="$work/suite" "$source" \
    -- unshare --release "$release" --arch "$arch" --tarball "$tarball" --prefix "$work/tmp/autopkgtest."
}

case "$step" in
  all)
    step_source
    step_tarball
    step_sbuild
    step_autopkgtest
    if [ "$(id -u)" -eq 0 ]; then step_piuparts; else echo "== piuparts: left out, as it runs only as root"; fi
    step_lintian
    step_blhc
    ;;
  *) "step_$step" ;;
esac
