#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: test-release.sh [--arch ARCH] [--quick] RELEASE
# Runs the project's test command in a fresh root of a Debian release, made
# from Debian's archive, so that nothing installed on this machine can stand
# in for a missing install step: inside it the project's own scripts install
# what they need and run the suite, as CI would.
# RELEASE is a Debian codename or suite (bookworm, trixie, unstable ...).
# ARCH is a Debian architecture: i386 runs natively on amd64; others (arm64,
# armhf, riscv64 ...) run under qemu-user. --quick runs the release build's
# suite alone, less the long runs and the package tests.
#
# mmdebstrap makes the root in its unshare mode, in mount and pid namespaces
# of the run's own, and for a user who is not root also in a user namespace
# of their subordinate ids (/etc/subuid, /etc/subgid): no mount of the run is
# seen outside it or outlives it. The root's /dev holds null, zero, full,
# random, urandom, tty and console, a devpts of its own and a tmpfs for shm;
# its proc is its own, and no sysfs is mounted. A watchdog in the run's pid
# namespace ends every process of the run as soon as this script has gone,
# however it went, SIGKILL included. INT, TERM or HUP end the run's
# processes, then its files, then this script with 128 + the signal.
#
# Everything of a run is in one folder of TMPDIR (or /tmp), removed at the
# end; one that a killed run left, only files, is removed by the next run.
# The archive is the one this machine's apt uses; where it is a dated
# snapshot whose Release file has expired, the root alone accepts it. A
# failure ends with a line that names the step: making the root, installing,
# building or testing.
set -euo pipefail

me=test-release.sh
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument's line ends with its first line.
usage=$(sed -n '3{s/^# //p;q;}' "$0")
say() { echo "$me: $*" >&2; }
refuse() {
  say "$*"
  exit 2
}

host_arch=$(dpkg --print-architecture)
arch=$host_arch
quick=
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help)
      sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    --arch)
      [ $# -ge 2 ] || refuse "--arch needs an architecture ($usage)"
      arch=$2
      shift 2
      ;;
    --quick)
      quick=--quick
      shift
      ;;
    --)
      shift
      break
      ;;
    -*) refuse "unknown option $1 ($usage)" ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || refuse "$usage"
release=$1
# Both go into the archive's paths and into the commands the root runs.
[[ $release =~ ^[a-z][a-z0-9.-]*$ ]] || refuse "no release is named $release"
[[ $arch =~ ^[a-z][a-z0-9]*$ ]] || refuse "no architecture is named $arch"

qemu=
case "$host_arch:$arch" in
  "$arch:$arch" | amd64:i386) ;;
  *)
    case "$arch" in
      amd64) qemu=x86_64 ;;
      arm64) qemu=aarch64 ;;
      armel | armhf) qemu=arm ;;
      ppc64el) qemu=ppc64le ;;
      loong64) qemu=loongarch64 ;;
      i386 | mips64el | riscv64 | s390x | ppc64 | sparc64 | alpha | hppa | m68k | sh4) qemu=$arch ;;
      *) refuse "this machine cannot run $arch programs, natively or under qemu-user" ;;
    esac
    ;;
esac

# mmdebstrap's copy hooks split their arguments at spaces, and for a user who
# is not root the root's own users must reach their folder.
tmp=${TMPDIR:-/tmp}
[[ $tmp =~ ^/[A-Za-z0-9._/+-]*$ ]] ||
  refuse "TMPDIR ($tmp) must be a full path of letters, digits and . _ / + - alone:" \
    "mmdebstrap's hooks split the paths they copy at spaces; set TMPDIR to another folder"
[[ -d $tmp && -w $tmp ]] || refuse "TMPDIR ($tmp) is not a folder this user can write to"
if [ "$(id -u)" -ne 0 ]; then
  folder=$tmp
  while [ "$folder" != / ]; do
    [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
      refuse "TMPDIR ($tmp): the root's own users cannot pass $folder; set TMPDIR to a folder" \
        "every user can pass through, such as /tmp or /var/tmp"
    folder=$(dirname "$folder")
  done
fi

if [ "$(id -u)" -ne 0 ]; then
  user=$(id -un)
  for ids in /etc/subuid /etc/subgid; do
    grep -q "^\($user\|$(id -u)\):" "$ids" 2>/dev/null ||
      refuse "$user has no subordinate ids in $ids, which the root's own users need." \
        "As root: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user;" \
        "or run this as root"
  done
  unshare --user true 2>/dev/null ||
    refuse "this kernel lets no ordinary user make a user namespace: run this as root"
fi

# The Debian archive this machine's apt is set up with, or Debian's own.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/*$/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\/debian\)\/* .*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

# The release and the architecture, from the archive's Release file, before
# anything is made. A snapshot's Release file carries a date past which apt
# refuses it; only where that date has passed is the check turned off, in
# the root alone.
check=$(mktemp -d "$tmp/zendrith-release-check.XXXXXX")
if ! said=$(/usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file \
  "$mirror/dists/$release/Release" "$check/Release" 2>&1); then
  rm -rf "$check"
  grep -q '404' <<<"$said" && refuse "the archive $mirror has no release $release"
  say "cannot read the archive's $mirror/dists/$release/Release: $(tail -n 1 <<<"$said")"
  exit 1
fi
archs=" $(sed -n 's/^Architectures: *//p' "$check/Release") "
valid_until=$(sed -n 's/^Valid-Until: *//p' "$check/Release")
rm -rf "$check"
[[ $archs == *" $arch "* ]] || refuse "the archive $mirror has no $arch packages for $release"
aptopts=()
if [ -n "$valid_until" ] && [ "$(date -d "$valid_until" +%s)" -lt "$(date +%s)" ]; then
  echo "the archive's Release file has expired: accepted in the root"
  aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
fi

project=$(cd "$(dirname "$0")/.." && pwd)
bash "$project/scripts/install-deps.sh" "${qemu:+emulated-}roots"

# Removes a run's folder. The root's files belong to the root's own users,
# which for a user who is not root are subordinate ids: those are removed in
# a user namespace of them, in a session of its own, so that a second Ctrl-C
# cannot cut it short.
remove_run() { # folder
  if [ "$(id -u)" -eq 0 ]; then
    rm -rf --one-file-system -- "$1"
  else
    local inner
    for inner in "$1"/mmdebstrap.*; do
      [ ! -e "$inner" ] || setsid -w mmdebstrap --unshare-helper rm -rf --one-file-system -- \
        "$inner" </dev/null >/dev/null 2>&1 || true
    done
    rm -rf --one-file-system -- "$1" 2>/dev/null || true
  fi
  [ ! -e "$1" ]
}

# A run that is still going holds the lock in its folder.
for old in "$tmp"/zendrith-release.*; do
  [[ -d $old && -O $old ]] || continue
  flock -n "$old/lock" true 2>/dev/null || continue
  echo "Removing $old, left by a run that was killed"
  remove_run "$old" || say "could not remove all of $old"
done

work=
mm_pid=
# shellcheck disable=SC2317 # run by the traps below, which ShellCheck does not follow
finish() {
  trap '' INT TERM HUP
  exec 9>&-
  if [ -n "$mm_pid" ]; then
    # The watchdog ends the run's processes; mmdebstrap then ends too.
    local tenths=0
    while kill -0 "$mm_pid" 2>/dev/null && [ "$tenths" -lt 300 ]; do
      sleep 0.1
      tenths=$((tenths + 1))
    done
    kill -KILL "$mm_pid" 2>/dev/null || true
    wait "$mm_pid" 2>/dev/null || true
    mm_pid=
  fi
  if [ -n "$work" ]; then
    remove_run "$work" ||
      say "left $work behind, files alone: the next run removes it${SUDO_USER:+ (as root)}"
    work=
  fi
  restore_binfmt
}
# shellcheck disable=SC2317 # run by the traps below
stop() { # signal number
  finish
  exit $((128 + $1))
}
trap finish EXIT
trap 'stop 1' HUP
trap 'stop 2' INT
trap 'stop 15' TERM

# Another architecture's programs run through qemu-user, by the kernel's
# binfmt_misc. Where its handler is off, root turns it on for this run
# alone, and off again at the end; a user is asked to turn it on.
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt='' enabled_binfmt=''
if [ -n "$qemu" ] && ! grep -qx enabled "$binfmt/qemu-$qemu" 2>/dev/null; then
  [ "$(id -u)" -eq 0 ] ||
    refuse "this machine runs no $arch programs until binfmt_misc's qemu-$qemu handler is on;" \
      "as root, once: update-binfmts --enable qemu-$qemu"
  echo "Turning binfmt_misc's qemu-$qemu handler on, on this machine, for this run alone"
  if [ ! -e "$binfmt/status" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt"
    mounted_binfmt=yes
  fi
  update-binfmts --enable "qemu-$qemu" >/dev/null 2>&1 || true
  enabled_binfmt=yes
fi
# shellcheck disable=SC2317 # run by finish, from the traps
restore_binfmt() {
  [ -z "$enabled_binfmt" ] || update-binfmts --disable "qemu-$qemu" >/dev/null 2>&1 || true
  [ -z "$mounted_binfmt" ] || umount "$binfmt" || true
  enabled_binfmt='' mounted_binfmt=''
}

[ -z "$qemu" ] || grep -qx enabled "$binfmt/qemu-$qemu" 2>/dev/null ||
  { say "the kernel cannot run $arch programs through qemu-$qemu"; exit 1; }

work=$(mktemp -d "$tmp/zendrith-release.XXXXXX")
chmod 755 "$work"
exec 8>"$work/lock"
flock 8

# The project as committed, or, in an unpacked release, its files.
if [ "$(git -C "$project" rev-parse --show-toplevel 2>/dev/null)" = "$project" ]; then
  git clone -q --no-hardlinks "$project" "$work/zendrith"
else
  mkdir "$work/zendrith"
  mapfile -t files < <(bash "$project/scripts/release-files.sh" "$project")
  (cd "$project" && cp --parents -- "${files[@]}" "$work/zendrith")
fi
ci=
[ "${CI:-}" != true ] || ci=true

# The watchdog holds the read end of a pipe whose only writer is this
# script: when this script ends, by any means, the watchdog reads the end of
# it and ends every process in the run's pid namespace. It refuses to run in
# this machine's own.
mkfifo "$work/alive"
# shellcheck disable=SC2094 # both ends of one pipe, opened on purpose
exec 9<>"$work/alive" 7<"$work/alive"
rm "$work/alive"
host_pid_namespace=$(readlink /proc/self/ns/pid)
watchdog="[ \"\$(readlink /proc/self/ns/pid)\" != '$host_pid_namespace' ] || exit 1
(cat <&7; kill -KILL -1) </dev/null >/dev/null 2>&1 &"

# The hooks' $1, the root, is for the hooks' own shell to expand.
# shellcheck disable=SC2016
mmdebstrap=(mmdebstrap --mode=unshare --variant=minbase --arch="$arch" '--include=git,ca-certificates'
  --skip=chroot/mount/sys "${aptopts[@]}" --setup-hook="$watchdog"
  --customize-hook='mkdir "$1/src" "$1/root/src"'
  --customize-hook="copy-in $work/zendrith /root/src"
  --customize-hook="sh \"\$1/root/src/zendrith/scripts/release-root-run.sh\" \"\$1\" $release $arch '$quick' '$ci'"
  --customize-hook="copy-out /src/outcome $work"
  "$release" /dev/null "$mirror")
# As root no user namespace is made, and a mount namespace would share its
# mounts with this machine's where / is shared, as under systemd.
[ "$(id -u)" -ne 0 ] || mmdebstrap=(unshare --mount --propagation private -- "${mmdebstrap[@]}")

echo "== a fresh $release root for $arch in $work, from $mirror${qemu:+ (emulated by qemu-user)}"
TMPDIR=$work "${mmdebstrap[@]}" 9>&- &
mm_pid=$!
mm_status=0
wait "$mm_pid" || mm_status=$?
mm_pid=

status=$mm_status step="making the root"
if [ -s "$work/outcome" ]; then
  read -r status step <"$work/outcome"
  [ "$mm_status" -eq 0 ] || [ "$status" -ne 0 ] || status=$mm_status step="making the root"
fi
[ "$status" -eq 0 ] || say "Debian $release ($arch) failed while $step (status $status)"
exit "$status"
