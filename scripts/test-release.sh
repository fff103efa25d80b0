#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: test-release.sh [--arch ARCH] [--quick] RELEASE
# Runs the project's test command in a fresh root of a Debian release, made
# from Debian's archive, so that nothing installed on this machine can stand
# in for a missing install step: inside it the project's own scripts install
# what they need and run the suite, as CI would.
# RELEASE is a Debian codename or suite (bookworm, trixie, unstable ...).
# ARCH is a Debian architecture: i386 runs natively on amd64; others (arm64,
# armhf, riscv64 ...) run under qemu-user, whose binfmt_misc handler must be
# on: where it is off the run refuses and names the command that turns it
# on. No run changes binfmt_misc. --quick runs the release build's suite
# alone, less the long runs and the package tests.
#
# Everything that runs in or on the root runs in a user namespace of 65536
# ids that are nobody's on this machine: a user's first range in /etc/subuid
# and /etc/subgid, and for root its own range there, or else 1879048192 on,
# where no user's range lies. mmdebstrap makes the root in mount and pid
# namespaces of the run's own: no mount of the run is seen outside it or
# outlives it. The hook that runs the suite is this script's own copy, not
# the root's, which the root's ids can read and not change; its outcome
# comes back through a pipe. The root's /dev holds
# null, zero, full, random, urandom, tty and console, a devpts of its own
# and a tmpfs for shm; its proc is its own, and no sysfs is mounted.
# Watchdogs outside the group a signal stops end every process of the run as
# soon as this script has gone, however it went, SIGKILL included. INT, TERM
# or HUP end the run's processes, then its files, then this script with 128
# + the signal.
#
# Everything of a run is in one folder of TMPDIR (or /tmp), closed to other
# users and removed at the end. A folder that a killed run left, only files,
# is removed by the next run of the same user; nothing else in TMPDIR is
# opened or removed. The archive is the one this machine's apt uses; where
# it is a dated snapshot whose Release file has expired, the root alone
# accepts it. A failure ends with a line that names the step: copying the
# project, making the root, installing, building or testing, and whether
# TMPDIR filled up. ZENDRITH_BINFMT_MISC names the folder read for the
# handlers in place of /proc/sys/fs/binfmt_misc.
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

# TMPDIR is taken at its target. mmdebstrap's hooks split the paths they
# copy at spaces, and the root's ids, which are nobody's, must pass through
# every folder above the run's.
tmp=${TMPDIR:-/tmp}
real_tmp=$(realpath -e -- "$tmp" 2>/dev/null) ||
  refuse "TMPDIR ($tmp) does not exist"
[[ $real_tmp =~ ^/[A-Za-z0-9._/+-]*$ ]] ||
  refuse "TMPDIR ($tmp) must be a full path of letters, digits and . _ / + - alone:" \
    "mmdebstrap's hooks split the paths they copy at spaces; set TMPDIR to another folder"
[[ -d $real_tmp && -w $real_tmp ]] || refuse "TMPDIR ($tmp) is not a folder this user can write to"
folder=$real_tmp
while :; do
  [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
    refuse "TMPDIR ($tmp): the root's own users cannot pass $folder; set TMPDIR to a folder" \
      "every user can pass through, such as /tmp or /var/tmp"
  [ "$folder" != / ] || break
  folder=$(dirname "$folder")
done
tmp=$real_tmp

# The root's ids: 65536 of them, the first being the root's root.
ids=65536
first_ids() { # file: the first id of this user's first range there that is big enough
  awk -F: -v u="$(id -un)" -v n="$(id -u)" -v c="$ids" \
    '($1 == u || $1 == n) && $3 >= c { print $2; exit }' "$1" 2>/dev/null
}
subuid=$(first_ids /etc/subuid) subgid=$(first_ids /etc/subgid)
if [ "$(id -u)" -ne 0 ]; then
  user=$(id -un)
  if [ -z "$subuid" ] || [ -z "$subgid" ]; then
    refuse "$user has no $ids subordinate ids in /etc/subuid and /etc/subgid, which the root's own" \
      "users need. As root: usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user;" \
      "or run this as root"
  fi
  unshare --user true 2>/dev/null ||
    refuse "this kernel lets no ordinary user make a user namespace: run this as root"
else
  # Root maps the ids itself, where they are no user's subordinate ids.
  default=1879048192
  for ids_file in /etc/subuid /etc/subgid; do
    [ -n "$(first_ids "$ids_file")" ] ||
      ! awk -F: -v s="$default" -v c="$ids" '$2 < s + c && $2 + $3 > s { found = 1 } END { exit !found }' \
        "$ids_file" 2>/dev/null ||
      refuse "the ids $default-$((default + ids - 1)), which root's runs use, overlap a range in" \
        "$ids_file: give root a range of its own there (usermod --add-subuids and --add-subgids)"
  done
  subuid=${subuid:-$default} subgid=${subgid:-$default}
fi

# The Debian archive this machine's apt is set up with, or Debian's own.
mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/*$/\1/p; s/^deb  *\(\[[^]]*\] *\)\{0,1\}\([^ ]*\/debian\)\/* .*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}

project=$(cd "$(dirname "$0")/.." && pwd)
bash "$project/scripts/install-deps.sh" "${qemu:+emulated-}roots"

# Another architecture's programs run through qemu-user, by the kernel's
# binfmt_misc, which is this machine's to set up, not a run's.
binfmt=${ZENDRITH_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}
[ -z "$qemu" ] || { [ -f "$binfmt/qemu-$qemu" ] && grep -qx enabled "$binfmt/qemu-$qemu"; } ||
  refuse "this machine runs no $arch programs until binfmt_misc's qemu-$qemu handler is on;" \
    "as root, once: update-binfmts --enable qemu-$qemu"

# The command that runs another as root of a user namespace of the root's
# ids, with a mount namespace of its own, given PATH="$maps$PATH". For
# root, unshare's new[ug]idmap are stand-ins in the run's folder that write
# the maps themselves: its ids are in no /etc/subuid.
root_ids=(unshare --user --mount --propagation private --setgroups allow
  --map-users="$subuid,0,$ids" --map-groups="$subgid,0,$ids" --setuid 0 --setgid 0 --)
# Removes a run's folder: the root's files as the root's ids, in a session of
# its own so that a second Ctrl-C cannot cut it short, then the rest. It
# removes nothing but the folder that it was given, as it was made.
remove_run() { # folder, its device and inode
  [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] && [ "$(stat -c %d:%i "$1")" = "$2" ] || return 0
  if [ -d "$1/root" ]; then
    setsid -w env PATH="$maps$PATH" "${root_ids[@]}" env PATH="$PATH" \
      rm -rf --one-file-system -- "$1/root" </dev/null >/dev/null 2>&1 || true
  fi
  rm -rf --one-file-system -- "$1" 2>/dev/null || true
  [ ! -e "$1" ]
}

work='' work_id='' maps='' mm_pid='' log_pid='' fetch_pid=''
# shellcheck disable=SC2317 # run by the traps below, which ShellCheck does not follow
finish() {
  trap '' INT TERM HUP
  exec 9>&-
  if [ -n "$fetch_pid" ]; then
    kill "$fetch_pid" 2>/dev/null || true
    wait "$fetch_pid" 2>/dev/null || true
  fi
  if [ -n "$mm_pid" ]; then
    # The watchdog ends the root's processes; mmdebstrap then ends too.
    # By the clock: a loaded machine stretches a count of naps.
    local deadline=$((SECONDS + 30))
    while kill -0 "$mm_pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
    kill -KILL "$mm_pid" 2>/dev/null || true
    wait "$mm_pid" 2>/dev/null || true
    mm_pid=
  fi
  if [ -n "$log_pid" ]; then
    wait "$log_pid" 2>/dev/null || true
    log_pid=
  fi
  # What is left has ended: the guard need kill nothing.
  { echo - >&4; } 2>/dev/null || true
  if [ -n "$work" ]; then
    remove_run "$work" "$work_id" ||
      say "left $work behind, files alone: the next run removes it${SUDO_USER:+ (as root)}"
    work=
  fi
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

# The run's folder, open to no other user but for passage to the root's,
# which only the root's ids can enter. A run holds the lock in its folder
# from the moment the lock has that name, until its last process ends.
work=$(mktemp -d "$tmp/zendrith-release.XXXXXX") ||
  { say "cannot make a folder in TMPDIR ($tmp)"; exit 1; }
work_id=$(stat -c %d:%i "$work")
exec 8>"$work/lock.new"
flock 8
mv "$work/lock.new" "$work/lock"
chmod 711 "$work"
mkdir -m 700 "$work/root"
maps=
if [ "$(id -u)" -eq 0 ]; then
  maps=$work/maps:
  mkdir -m 700 "$work/maps"
  for map in uid gid; do
    # shellcheck disable=SC2016 # for the stand-in's own shell
    printf '#!/bin/sh\npid=$1\nshift\nprintf "%%s %%s %%s\\n" "$@" >"/proc/$pid/%s_map"\n' "$map" \
      >"$work/maps/new${map}map"
    chmod 700 "$work/maps/new${map}map"
  done
fi

# Leftovers of this user's runs that were killed: folders of this user, not
# links, whose lock is free; one without a lock only when it is an hour old.
for old in "$tmp"/zendrith-release.*; do
  if [ "$old" = "$work" ] || [ -L "$old" ] || [ ! -d "$old" ] || [ ! -O "$old" ]; then continue; fi
  [ $((8#$(stat -c %a "$old") & 8#022)) -eq 0 ] || continue
  if [ -f "$old/lock" ] && [ ! -L "$old/lock" ]; then
    exec 3<"$old/lock"
    flock -n 3 || { exec 3<&-; continue; }
    exec 3<&-
  elif [ -e "$old/lock" ] || [ -L "$old/lock" ] || [ -z "$(find "$old" -maxdepth 0 -mmin +60)" ]; then
    continue
  fi
  echo "Removing $old, left by a run that was killed"
  remove_run "$old" "$(stat -c %d:%i "$old")" || say "could not remove all of $old"
done

full() { # file: whether it says the disk was full
  grep -qs 'No space left on device' "$1"
}
failed() { # status, step, whether the disk was full
  say "Debian $release ($arch) failed while $2 (status $1)${3:+: TMPDIR ($tmp) is full}"
  exit "$1"
}

# The release and the architecture, from the archive's Release file, before
# the root is made. A snapshot's Release file carries a date past which apt
# refuses it; only where that date has passed is the check turned off, in
# the root alone. apt's own line tells a missing release, by the status it
# reports after the address.
url=$mirror/dists/$release/Release
# In the background, so that a signal ends the run at once.
/usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file "$url" "$work/Release" >"$work/said" 2>&1 &
fetch_pid=$!
fetch_status=0
wait "$fetch_pid" || fetch_status=$?
fetch_pid=
if [ "$fetch_status" -ne 0 ]; then
  said=$(cat "$work/said")
  grep -qF "Failed to fetch $url  404  " <<<"$said" && refuse "the archive $mirror has no release $release"
  say "cannot read the archive's $url: $({ grep -m 1 '^E: ' <<<"$said" || echo "$said"; } | head -n 1)"
  exit 1
fi
archs=" $(sed -n 's/^Architectures: *//p' "$work/Release") "
valid_until=$(sed -n 's/^Valid-Until: *//p' "$work/Release")
[[ $archs == *" $arch "* ]] || refuse "the archive $mirror has no $arch packages for $release"
aptopts=()
if [ -n "$valid_until" ] && [ "$(date -d "$valid_until" +%s)" -lt "$(date +%s)" ]; then
  echo "the archive's Release file has expired: accepted in the root"
  aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
fi

# The project as committed, or, in an unpacked release, its files, as a tar
# file that only the root's root can read.
copy=$work/copy
if [ "$(git -C "$project" rev-parse --show-toplevel 2>/dev/null)" = "$project" ]; then
  git clone -q --no-hardlinks "$project" "$copy/zendrith" >"$work/said" 2>&1 ||
    { cat "$work/said" >&2; failed 1 "copying the project" "$(full "$work/said" && echo yes)"; }
else
  mkdir -p "$copy/zendrith"
  mapfile -t files < <(bash "$project/scripts/lib/release-files.sh" "$project")
  (cd "$project" && cp --parents -- "${files[@]}" "$copy/zendrith") 2>"$work/said" ||
    { cat "$work/said" >&2; failed 1 "copying the project" "$(full "$work/said" && echo yes)"; }
fi
tar -C "$copy" -cf "$work/project.tar" zendrith 2>"$work/said" ||
  { cat "$work/said" >&2; failed 1 "copying the project" "$(full "$work/said" && echo yes)"; }
rm -rf "$copy"
chmod 600 "$work/project.tar"
# Both go to the root's root before anything of the root runs; the user's
# own id is mapped here alone, to hand them over.
if [ "$(id -u)" -eq 0 ]; then
  chown "$subuid:$subgid" "$work/root" "$work/project.tar"
else
  unshare --user --setgroups allow --map-user=$ids --map-group=$ids \
    --map-users="$subuid,0,$ids" --map-groups="$subgid,0,$ids" --setuid 0 --setgid 0 \
    -- chown 0:0 "$work/root" "$work/project.tar"
fi
ci=
[ "${CI:-}" != true ] || ci=true

# Pipes, each made as a FIFO in the run's folder and opened at both ends:
# 9, whose only writer is this script, wakes the root's watchdog when this
# script ends by any means; 4 tells the guard on this side the processes to
# end then; 6 brings the hook's outcome back; the run's output goes through
# a FIFO, to be read for a full disk. The guard holds the lock until the
# run's processes have ended.
for pipe in alive guard outcome output; do mkfifo -m 600 "$work/$pipe"; done
# shellcheck disable=SC2094 # both ends of one pipe, opened on purpose
exec 9<>"$work/alive" 7<"$work/alive" 4<>"$work/guard" 3<"$work/guard" 6<>"$work/outcome"
rm "$work/alive" "$work/guard" "$work/outcome"
# The guard and the root's watchdog are in sessions of their own, where a
# signal that stops the run's group does not reach them.
# The guard ends the processes it was told of, and every process in their
# user namespace, which holds the run's alone.
# shellcheck disable=SC2016 # for the guard's own shell
setsid bash -c 'trap "" INT HUP TERM; pids=
  while read -r line; do if [ "$line" = - ]; then pids=; else pids+=" $line"; fi; done
  [ -n "$pids" ] || exit 0
  host=$(readlink /proc/self/ns/user) spaces=
  for pid in $pids; do
    ns=$(readlink "/proc/$pid/ns/user") && [ "$ns" != "$host" ] && spaces+=" $ns"
  done
  kill -KILL $pids
  for round in 1 2; do
    for link in /proc/[0-9]*/ns/user; do
      ns=$(readlink "$link") || continue
      case " $spaces " in *" $ns "*) pid=${link#/proc/}; kill -KILL "${pid%%/*}" ;; esac
    done
  done' guard <&3 >/dev/null 2>&1 3<&- 4>&- 6>&- 7<&- 9>&- &
exec 3<&-
host_pid_namespace=$(readlink /proc/self/ns/pid)
watchdog="[ \"\$(readlink /proc/self/ns/pid)\" != '$host_pid_namespace' ] || exit 1
setsid sh -c 'cat <&7; kill -KILL -1' </dev/null >/dev/null 2>&1 &"

# The hook is this script's own copy of release-root-run.sh, which the
# root's ids can read and not change; as root, no other user can read it.
cp "$project/scripts/release-root-run.sh" "$work/hook.sh"
if [ "$(id -u)" -eq 0 ]; then
  chgrp "$subgid" "$work/hook.sh"
  chmod 640 "$work/hook.sh"
else
  chmod 644 "$work/hook.sh"
fi
mmdebstrap=(mmdebstrap --mode=unshare --variant=minbase --arch="$arch" '--include=git,ca-certificates'
  --skip=chroot/mount/sys "${aptopts[@]}" --setup-hook="$watchdog"
  --customize-hook="mkdir \"\$1/root/src\""
  --customize-hook="tar-in $work/project.tar /root/src"
  --customize-hook="sh $work/hook.sh \"\$1\" $release $arch '$quick' '$ci'"
  "$release" /dev/null "$mirror")

echo "== a fresh $release root for $arch in $work, from $mirror${qemu:+ (emulated by qemu-user)}"
# shellcheck disable=SC2094 # both ends of one pipe, opened on purpose
exec 5<>"$work/output" 3<"$work/output"
rm "$work/output"
# The output goes on to standard output, and the reader's status tells
# whether it said the disk was full.
(
  trap '' INT HUP TERM
  exec 4>&- 5>&- 6>&- 7<&- 8>&- 9>&- <&3 3<&-
  full=0
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\n' "$line"
    [[ $line != *"No space left on device"* ]] || full=3
  done
  exit "$full"
) &
log_pid=$!
env TMPDIR="$work/root" PATH="$maps$PATH" "${root_ids[@]}" env PATH="$PATH" HOME=/nonexistent \
  "${mmdebstrap[@]}" 9>&- 8>&- 4>&- 3<&- >&5 2>&1 5>&- &
mm_pid=$!
exec 3<&- 5>&-
echo "$mm_pid $log_pid" >&4
mm_status=0
wait "$mm_pid" || mm_status=$?
mm_pid=
log_status=0
wait "$log_pid" || log_status=$?
log_pid=
echo - >&4

status=$mm_status step="making the root"
# The hook's line is the last.
outcome=
while read -r -t 0.2 line <&6; do outcome=$line; done
if [[ $outcome =~ ^([0-9]{1,3})\ ([A-Za-z0-9\ ,.:+()/_-]{1,120})$ ]]; then
  status=${BASH_REMATCH[1]} step=${BASH_REMATCH[2]}
  [ "$mm_status" -eq 0 ] || [ "$status" -ne 0 ] || status=$mm_status step="making the root"
fi
[ "$status" -eq 0 ] || failed "$status" "$step" "$([ "$log_status" -ne 3 ] || echo yes)"
exit 0
