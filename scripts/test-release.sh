#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the project's test command in a fresh root of a Debian release, made
# from Debian's archive with debootstrap, so that nothing installed on this
# machine can stand in for a missing install step: inside it the project's
# own scripts install what they need and run the whole suite, as CI would.
#   test-release.sh [--arch ARCH] [--quick] RELEASE
# RELEASE is a Debian codename or suite (bookworm, trixie, unstable ...).
# ARCH is a Debian architecture: i386 runs natively on amd64; others (arm64,
# s390x ...) run under qemu-user, which this installs. --quick runs the
# release build's suite alone, less the long runs and the package tests.
#
# It needs root, for debootstrap, chroot and the mounts; without it, run it
# with sudo. The root is made in TMPDIR (or /tmp) and removed, mounts first,
# whatever the outcome. The archive is the one this machine's apt uses, or
# debootstrap's own; an archive snapshot whose Release file has expired is
# accepted inside the root only, and only when apt finds it so. A failure
# ends with a line that names the step: making the root, installing,
# building or testing.
set -euo pipefail

arch=$(dpkg --print-architecture)
quick=
while [ $# -gt 1 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --quick) quick=--quick; shift ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--arch ARCH] [--quick] RELEASE" >&2; exit 2; }
release=$1
[ "$(id -u)" -eq 0 ] || { echo "$0 needs root (debootstrap, chroot, mounts): run it with sudo" >&2; exit 2; }
project=$(cd "$(dirname "$0")/.." && pwd)

native=yes
tools=roots
case "$(dpkg --print-architecture):$arch" in
  "$arch:$arch" | amd64:i386) ;;
  *) native= tools=emulated-roots ;;
esac
bash "$project/scripts/install-deps.sh" "$tools"

# Another architecture's programs run through qemu-user, by the kernel's
# binfmt_misc, which a container may not have mounted or enabled.
if [ -z "$native" ]; then
  qemu=$arch
  case "$arch" in
    arm64) qemu=aarch64 ;;
    armel | armhf) qemu=arm ;;
    ppc64el) qemu=ppc64le ;;
  esac
  [ -e /proc/sys/fs/binfmt_misc/status ] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  update-binfmts --enable "qemu-$qemu" >/dev/null 2>&1 || true
  [ -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ] ||
    { echo "the kernel cannot run $arch programs through qemu-$qemu" >&2; exit 1; }
fi

# The Debian archive this machine's apt is set up with, if any.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/*$/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\/debian\)\/* .*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)

chroot_root=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-$release-$arch-XXXXXX")
# It is the root folder of the system inside: its users must reach it.
chmod 755 "$chroot_root"
mounts=()
step="making the root"
cleanup() {
  local outcome=$? k status=0
  [ "$outcome" -eq 0 ] ||
    echo "test-release.sh: Debian $release ($arch) failed while $step (status $outcome)" >&2
  for ((k = ${#mounts[@]} - 1; k >= 0; k--)); do
    umount "${mounts[k]}" 2>/dev/null || umount -l "${mounts[k]}" || status=1
  done
  # Nothing is removed while anything is still mounted beneath the root.
  if [ "$status" -eq 0 ] && ! grep -q " $chroot_root/" /proc/self/mounts; then
    rm -rf --one-file-system "$chroot_root"
  else
    echo "left $chroot_root in place: something is still mounted beneath it" >&2
  fi
}
trap cleanup EXIT
mount_in_root() { # what, where, then mount's options
  local where="$chroot_root/$2" what=$1
  shift 2
  mkdir -p "$where"
  mount "$@" "$what" "$where"
  mounts+=("$where")
}

echo "== a fresh $release root for $arch in $chroot_root${mirror:+, from $mirror}"
debootstrap_log="$chroot_root.log"
if ! debootstrap --variant=minbase --arch="$arch" "$release" "$chroot_root" ${mirror:+"$mirror"} \
  >"$debootstrap_log" 2>&1; then
  tail -n 20 "$debootstrap_log" >&2
  rm -f "$debootstrap_log"
  exit 1
fi
rm -f "$debootstrap_log"
[ -n "$native" ] || echo "(emulated by qemu-user)"

mount_in_root proc proc -t proc
mount_in_root sysfs sys -t sysfs
mount_in_root /dev dev --bind
mount_in_root /dev/pts dev/pts --bind
mount_in_root tmpfs dev/shm -t tmpfs
# Packages install without starting services in the root.
printf '#!/bin/sh\nexit 101\n' >"$chroot_root/usr/sbin/policy-rc.d"
chmod +x "$chroot_root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$chroot_root/etc/resolv.conf" 2>/dev/null || true

# Runs a command in the root; with offline set, in a network namespace of its
# own as well.
offline=
in_root() {
  ${offline:+unshare --net --} chroot "$chroot_root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    CI="${CI:-}" DEBIAN_FRONTEND=noninteractive "$@"
}

# An archive snapshot's Release files carry a date past which apt refuses
# them; only where apt says so is that check turned off, in the root alone.
if ! in_root apt-get update -qq >"$chroot_root/root/update.log" 2>&1; then
  if grep -q -i 'is no longer valid\|expired' "$chroot_root/root/update.log"; then
    echo "the archive's Release file has expired: accepted in the root"
    echo 'Acquire::Check-Valid-Until "false";' >"$chroot_root/etc/apt/apt.conf.d/99snapshot"
    in_root apt-get update -qq
  else
    cat "$chroot_root/root/update.log" >&2
    exit 1
  fi
fi
in_root apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null

# The project as committed, or, in an unpacked release, its files.
mkdir -p "$chroot_root/src"
if [ "$(git -C "$project" rev-parse --show-toplevel 2>/dev/null)" = "$project" ]; then
  git clone -q --no-hardlinks "$project" "$chroot_root/src/zendrith"
else
  mkdir "$chroot_root/src/zendrith"
  mapfile -t files < <(bash "$project/scripts/release-files.sh" "$project")
  (cd "$project" && cp --parents -- "${files[@]}" "$chroot_root/src/zendrith")
fi

# The suite's X servers listen on abstract sockets too, which belong to the
# network namespace, not to the root: beside this machine's own tests or
# another root's, servers of the same number would take each other's
# clients. So the packages go in first, and the suite runs in a network
# namespace of its own, with nothing left to fetch.
echo "== scripts/test.sh $quick in Debian $release ($arch)"
status=0
step=installing
in_root sh -c "cd /src/zendrith && bash scripts/install-deps.sh test" || status=$?
offline=yes
if [ "$status" -eq 0 ]; then
  step="building or testing"
  rm -f "$chroot_root/root/step"
  in_root ZENDRITH_STEP_FILE=/root/step sh -c "cd /src/zendrith && bash scripts/test.sh $quick" ||
    status=$?
  [ ! -s "$chroot_root/root/step" ] || step=$(cat "$chroot_root/root/step")
fi
echo "== the tools of Debian $release ($arch)"
in_root dpkg-query -W -f='${Package} ${Version}\n' g++ clang cmake clang-tidy cppcheck valgrind \
  libgl1-mesa-dri freeglut3-dev appstream 2>/dev/null |
  awk '{ print $1, (NF > 1 ? $2 : "not installed") }' || true
exit "$status"
