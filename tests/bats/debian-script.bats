#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/debian.sh, in a fixture project of its own (the script, a
# debian/changelog, and a release-tarball.sh that makes a small tarball),
# with every Debian tool it calls stood in for by one that records its
# arguments, makes what the real one would leave, and fails with status 9
# where its name is FAIL_AT. What is tested is the wrapper: the calls, their
# order, the files, the status and message of a failure, and what a kill
# leaves; not the tools' own isolation.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  local folder=$tmp
  while [ "$folder" != / ]; do
    [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
      skip "other users cannot pass $folder, in TMPDIR, as the tools' mapped ids must"
    folder=$(dirname "$folder")
  done
  fixture=$work/project
  log=$work/log
  # Written by the stand-ins, piuparts's as a mapped root too.
  : >"$log" && chmod 666 "$log"
  out=$work/out
  cache=$work/cache
  arch=$(dpkg --print-architecture)
  mkdir -p "$fixture/scripts/lib" "$fixture/debian/source" "$cache"
  cp "$project/scripts/debian.sh" "$fixture/scripts/"
  cp "$project/scripts/lib/wait-scale.sh" "$project/scripts/lib/apart.sh" "$fixture/scripts/lib/"
  printf 'zendrith (0.1.0-1) unstable; urgency=medium\n\n  * Fixture.\n\n -- A <a@example.org>  Tue, 22 Dec 2026 12:00:00 +0000\n' \
    >"$fixture/debian/changelog"
  echo "3.0 (quilt)" >"$fixture/debian/source/format"
  # shellcheck disable=SC2016 # the fixture's script expands them
  printf '%s\n' '#!/usr/bin/env bash' 'echo "release-tarball.sh" >>"'"$log"'"' \
    'stage=$(mktemp -d) && mkdir "$stage/$(basename "$2" .tar.gz)" && echo x >"$stage/$(basename "$2" .tar.gz)/README"' \
    'tar -czf "$2" -C "$stage" . && rm -rf "$stage"' >"$fixture/scripts/release-tarball.sh"
  local tool
  for tool in mmdebstrap dpkg-source sbuild autopkgtest piuparts lintian blhc reprotest; do
    # shellcheck disable=SC2016 # the stand-ins expand them
    stand_in "$tool" 'echo "'"$tool"' $*" >>"'"$log"'"
[ -z "${SAY:-}" ] || printf "%b" "$SAY"
[ -z "${SESSION:-}" ] || echo "'"$tool"' session $(ps -o sid= -p $$ | tr -d " ") pid $$ stdin $(readlink /proc/$$/fd/0) umask $(umask) posix ${POSIXLY_CORRECT-unset} cwd $PWD tmpdir $(stat -c %a "$TMPDIR")" >>"'"$log"'"
[ -z "${SESSION:-}" ] || ls /proc/$$/fd >"'"$log"'.fds"
'"$(tool_makes "$tool")"'
[ "${FAIL_AT:-}" != "'"$tool"'" ] || exit 9'
  done
  # This machine's apt may accept a frozen mirror's expired Release files,
  # which the roots would then accept too: here it says nothing of them.
  stand_in apt-config ''
  # As root, the tools are contained where a namespace can be made (not in
  # sbuild's chroot), and piuparts runs as a mapped root where root has
  # subordinate ids, given to it here in a mount namespace of the test's.
  contained='' maps_root=''
  if [ "$(id -u)" -eq 0 ] && unshare --mount --pid --fork --mount-proc true 2>/dev/null; then
    contained=yes
    printf 'root:100000:65536\n' >"$work/ids"
    # shellcheck disable=SC2016 # the inner shell expands them
    ! unshare --mount sh -c 'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid &&
      unshare --user --map-auto --setuid 0 --setgid 0 --mount --pid --fork --mount-proc true' sh "$work/ids" 2>/dev/null ||
      maps_root=yes
  fi
  export XDG_CACHE_HOME=$work/cache-home ZENDRITH_DEBIAN_OUT=$out
  mkdir -p "$XDG_CACHE_HOME"
  cache=$XDG_CACHE_HOME/sbuild
  script_env+=("XDG_CACHE_HOME=$XDG_CACHE_HOME" "ZENDRITH_DEBIAN_OUT=$out")
}

teardown() {
  helper_teardown
}

# What each stand-in leaves, as the real tool would.
tool_makes() {
  # shellcheck disable=SC2016,SC2028 # the stand-ins expand them
  case "$1" in
    mmdebstrap) echo 'for a; do [[ $a != *.tar ]] || tar -cf "$a" -T /dev/null; done' ;;
    dpkg-source) echo 'touch zendrith_0.1.0-1.dsc zendrith_0.1.0-1.debian.tar.xz' ;;
    sbuild) echo 'a=$(sed -n "s/.*--arch=\([^ ]*\).*/\1/p" <<<"$*")
for f in deb changes buildinfo build; do echo built >"zendrith_0.1.0-1_$a.$f"; done
[ -z "${SBUILD_CONFIG:-}" ] || sed "s/^/sbuild config: /" "$SBUILD_CONFIG" >>"'"$log"'"
[ -z "${HANG:-}" ] || { echo left >"$TMPDIR/unpacked"; (cd / && trap "" TERM && exec sleep 300) &
  [ -z "${ESCAPE:-}" ] || setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $$ >"'"$work"'/started"; wait; }' ;;
  esac
}

# As root, the tools map to root's subordinate ids, which this machine may
# not give: given in a mount namespace of the test's own.
debian() {
  if [ -z "$maps_root" ]; then run_script bash "$fixture/scripts/debian.sh" "$@"; return; fi
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid && shift && exec "$@"' \
    sh "$work/ids" bash "$fixture/scripts/debian.sh" "$@"
}

# Waits until a command succeeds, for 30 s times ZENDRITH_WAIT_SCALE at the
# most.
wait_until() { # what it waits for, command...
  local what=$1 tenths=0 limit
  shift
  limit=$(awk -v s="${ZENDRITH_WAIT_SCALE:-1}" 'BEGIN { print int(300 * s) }')
  until "$@"; do
    [ "$tenths" -lt "$limit" ] ||
      { echo "$what: not after $((limit / 10)) s (30 s times ZENDRITH_WAIT_SCALE=${ZENDRITH_WAIT_SCALE:-1})"; return 1; }
    sleep 0.1
    tenths=$((tenths + 1))
  done
}
wait_for_file() { wait_until "the file $1" test -e "$1"; }
# A process that has ended but is not yet reaped still takes kill -0: where
# the init of a process namespace reaps only its own child, as in sbuild's,
# an orphan stays a zombie.
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

none_running() { [ -z "$(left_running)" ]; }

# The calls, with the run's own folder under TMPDIR written as WORK.
calls() { sed -E "s#$tmp/zendrith-debian\.[A-Za-z0-9]+#WORK#g; s#/piuparts\.[A-Za-z0-9]+#/PIUPARTS#g; s#$fixture#PROJECT#g; s#$work#TEST#g" "$log"; }

@test "all: the source package, a root, sbuild, autopkgtest, piuparts as root, lintian and blhc, in order, with their results kept" {
  ZENDRITH_WAIT_SCALE=2.5 debian all trixie
  status_is 0
  local steps="source, tarball, sbuild, autopkgtest, piuparts, lintian, blhc"
  [ -n "$maps_root" ] || steps=${steps/piuparts, /}
  [[ ${lines[-1]} == "debian.sh: all trixie $arch: every step passed ($steps) in "[0-9]*" s"* ]] ||
    { echo "last line: ${lines[-1]}"; return 1; }
  local expected
  expected="release-tarball.sh
dpkg-source -b zendrith-0.1.0
mmdebstrap --mode=unshare --variant=buildd --arch=$arch --skip=output/mknod trixie WORK/root.tar
sbuild --chroot-mode=unshare --dist=trixie --arch=$arch --chroot=trixie-$arch --jobs=$(nproc) --verbose --no-run-lintian --no-run-piuparts --no-run-autopkgtest WORK/build/zendrith_0.1.0-1.dsc
sbuild config: \$unshare_tmpdir_template = 'WORK/tmp/sbuild.XXXXXXXXXX';
sbuild config: \$build_environment = { 'ZENDRITH_WAIT_SCALE' => '2.5' };
sbuild config: 1;
autopkgtest --apt-upgrade --env=ZENDRITH_WAIT_SCALE=2.5 --output-dir=WORK/autopkgtest TEST/out/trixie-$arch/zendrith_0.1.0-1_$arch.deb TEST/out/zendrith_0.1.0-1.dsc -- unshare --release trixie --arch $arch --tarball TEST/cache-home/sbuild/trixie-$arch.tar --prefix WORK/tmp/autopkgtest."
  [ -z "$maps_root" ] ||
    expected+="
piuparts --distribution=trixie --arch=$arch --existing-chroot=WORK/PIUPARTS/root --tmpdir=WORK/tmp WORK/PIUPARTS/zendrith_0.1.0-1_$arch.deb"
  expected+="
mmdebstrap --mode=unshare --variant=apt --include=lintian --skip=output/mknod --customize-hook=mkdir \"\$1/zendrith\" && cp \"\$ZENDRITH_LINTIAN_IN\"/* \"\$1/zendrith/\" --customize-hook=chroot \"\$1\" sh -c \"lintian --version && cd /zendrith && lintian --pedantic --fail-on error,warning --display-info *.dsc *.deb\" trixie /dev/null
blhc --all --debian --line-numbers TEST/out/trixie-$arch/build.log"
  equal "$(calls)" "$expected"
  equal "$(cd "$out" && find . -type f | sort)" "./trixie-$arch/build.log
./trixie-$arch/zendrith_0.1.0-1_$arch.buildinfo
./trixie-$arch/zendrith_0.1.0-1_$arch.changes
./trixie-$arch/zendrith_0.1.0-1_$arch.deb
./zendrith_0.1.0-1.debian.tar.xz
./zendrith_0.1.0-1.dsc
./zendrith_0.1.0.orig.tar.gz"
  [ -f "$cache/trixie-$arch.tar" ]
  empty_folder "$tmp"
  nothing_left_running
}

@test "a failing tool stops the run there, named, with status 1 and nothing left" {
  local tool step
  while read -r tool step; do
    [ "$tool" != piuparts ] || [ -n "$maps_root" ] || continue
    : >"$log"; rm -rf "$out" "$cache"
    FAIL_AT=$tool debian all bookworm
    status_is 1
    equal "${lines[-1]}" "debian.sh: ${step//ARCH/$arch} failed (status 9)"
    equal "$(tail -n 1 "$log" | cut -d' ' -f1)" "$tool"
    empty_folder "$tmp"
  done <<'EOF'
dpkg-source dpkg-source
mmdebstrap mmdebstrap bookworm ARCH
sbuild sbuild bookworm ARCH
autopkgtest autopkgtest bookworm ARCH
piuparts piuparts bookworm ARCH
blhc blhc
EOF
  # A root that failed to be made is not kept.
  rm -rf "$cache"
  FAIL_AT=mmdebstrap debian tarball bookworm
  [ ! -e "$cache/bookworm-$arch.tar" ]
  # A file system mounted in the run's folder as the tool ends (here by the
  # test, in a mount namespace of its own) is not emptied: the folder is
  # left, and said to be.
  [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null || return 0
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in mmdebstrap 'touch "$TMPDIR/ready"; until [ -e "$TMPDIR/mounted" ]; do sleep 0.1; done; exit 9'
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'bash "$1" tarball bookworm & run=$!
    until ready=$(ls -d "$2"/zendrith-debian.*/tmp/ready 2>/dev/null); do sleep 0.1; done
    mounted=${ready%/ready}/mounted.d
    mkdir "$mounted" && mount -t tmpfs kept "$mounted" && echo kept >"$mounted/file" && touch "${ready%/ready}/mounted"
    wait "$run"; echo "status $?"; cat "$mounted/file"; umount "$mounted"' sh "$fixture/scripts/debian.sh" "$tmp"
  said "debian.sh: mmdebstrap bookworm $arch failed (status 9)"
  said "debian.sh: left in $tmp/zendrith-debian."
  equal "${lines[-2]}" "status 1"
  equal "${lines[-1]}" kept
}

@test "in a checkout, the source package's debian/ is the commit's: a build's leftovers and uncommitted changes stay out" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$fixture" init -q
  git -C "$fixture" add -A
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qm fixture
  git -C "$fixture" tag v0.1.0
  # What dpkg-buildpackage -b leaves in a checkout, and an edit not committed.
  mkdir -p "$fixture/debian/zendrith/usr/bin"
  touch "$fixture/debian/zendrith/usr/bin/zendrith" "$fixture/debian/files" "$fixture/debian/zendrith.substvars"
  echo "3.0 (native)" >"$fixture/debian/source/format"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in dpkg-source '(cd "$2" && find debian -type f | LC_ALL=C sort && cat debian/source/format) >>"'"$log"'"
touch zendrith_0.1.0-1.dsc'
  debian source
  status_is 0
  equal "$(cat "$log")" "release-tarball.sh
debian/changelog
debian/source/format
3.0 (quilt)"
}

@test "reprotest: the source package built twice on this machine, without the suite, once the build's packages are there; never as root" {
  if [ "$(id -u)" -eq 0 ]; then
    debian source
    debian reprotest
    status_is 1
    said "debian.sh: reprotest: not run as root, as it builds the branch's debian/rules on this machine as its caller; run it as a user"
    not_said "== reprotest"
    ! grep -q "^reprotest" "$log" || { cat "$log"; return 1; }
    command -v setpriv >/dev/null || skip "setpriv is missing (Debian package util-linux)"
    # The rest as a user.
    local home=$work/home
    mkdir -p "$home"
    chown 65534:65534 "$home" "$log"
    chmod -R a+rX "$fixture"
    debian() { run_script setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" ZENDRITH_DEBIAN_OUT="$home/out" \
      bash "$fixture/scripts/debian.sh" "$@"; }
  fi
  debian source
  stand_in dpkg-checkbuilddeps 'echo "dpkg-checkbuilddeps: error: Unmet build dependencies: cmake" >&2; exit 1'
  debian reprotest
  status_is 1
  said "debian.sh: reprotest builds on this machine, which lacks what the build needs (scripts/install-deps.sh run installs it): dpkg-checkbuilddeps: error: Unmet build dependencies: cmake"
  not_said "== reprotest"
  stand_in dpkg-checkbuilddeps 'exit 0'
  debian reprotest
  status_is 0
  said "== reprotest: env DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck reprotest"
  equal "$(calls | tail -n 1)" "reprotest --min-cpus=$(nproc) --vary=-user_group --store-dir=WORK/reprotest/differences WORK/reprotest/zendrith_0.1.0-1.dsc -- null"
  # Its last line says why its builds are not apart in a pid namespace.
  equal "${lines[${#lines[@]} - 1]}" "debian.sh: reprotest passed; its builds ran in the caller's pid namespace, as in a user namespace of the caller's id alone their fakeroot cannot chown to root"
  empty_folder "$tmp"
  # What it leaves running, in a session of its own, holds its output: the
  # run ends after a while all the same, and says so.
  local left=${home:-$work}/left
  stand_in reprotest 'setsid sleep 300 & echo $! >"'"$left"'"'
  debian reprotest
  kill "$(cat "$left")"
  status_is 0
  said "debian.sh: reprotest: something it left was still running, its output no longer shown"
  # What it leaves for a few seconds is waited for, and its words shown.
  local late
  scaled_wait late 3
  stand_in reprotest "(sleep $late; echo late words) &"
  debian reprotest
  status_is 0
  said "late words"
  not_said "still running"
}

@test "a step that needs an earlier one's result names the step to run; the first, started by a relative path under CDPATH, makes it from its own checkout" {
  debian sbuild trixie
  status_is 1
  said "no source package in $out: run 'debian.sh source' first"
  started_by relative project/scripts/debian.sh
  run_script "${started[@]}" source
  status_is 0
  debian sbuild trixie
  said "no root of trixie for $arch: run 'debian.sh tarball trixie $arch' first"
  local step
  for step in autopkgtest lintian blhc; do
    debian "$step" trixie
    status_is 1
    said "no package built for trixie $arch in $out: run 'debian.sh sbuild trixie $arch' first"
  done
  equal "$(cut -d' ' -f1 "$log")" "release-tarball.sh
dpkg-source"
}

@test "a root less than a week old is kept, an older one remade" {
  local age calls
  mkdir -p "$cache"
  for age in "6 days" "8 days"; do
    : >"$log"
    tar -cf "$cache/trixie-$arch.tar" -T /dev/null
    touch -d "$age ago" "$cache/trixie-$arch.tar"
    debian tarball trixie
    status_is 0
    calls=$(cut -d' ' -f1 "$log" 2>/dev/null || true)
    case "$age" in
      6*) equal "$calls" "" ;;
      8*) equal "$calls" mmdebstrap ;;
    esac
  done
  # The new one replaced the old, and every user may read it, not only the
  # 0600 of its copy's mktemp.
  [ -n "$(find "$cache/trixie-$arch.tar" -mmin -5)" ]
  equal "$(stat -c %a "$cache/trixie-$arch.tar")" 644
  # A recent one cut short, as a copy that was stopped leaves it, is made
  # again, cut in a member or at the end of one (1024, where tar -t reads
  # it to its end without a word); the new one goes in whole, under its own
  # name first.
  head -c 100 /dev/urandom >"$work/payload"
  tar -cf "$work/whole.tar" -C "$work" payload payload
  local cut
  for cut in 1000 1024; do
    head -c "$cut" "$work/whole.tar" >"$cache/trixie-$arch.tar"
    # A copy a kill -9 cut short: the lock shows that no run makes it.
    head -c 1000 "$work/whole.tar" >"$cache/.trixie-$arch.tar.Ab3xYz"
    : >"$log"
    debian tarball trixie
    status_is 0
    said "debian.sh: $cache/trixie-$arch.tar is no whole tar file: made again"
    equal "$(cut -d' ' -f1 "$log")" mmdebstrap
    tar -tf "$cache/trixie-$arch.tar" >/dev/null
    equal "$(ls -A "$cache")" "trixie-$arch.tar"
  done
  # A snapshot's expired Release files are accepted there alone: a URL that
  # says so, a mirror frozen on a date under any URL, named one, or this
  # machine's apt that accepts them.
  local mirror snapshot machine expected
  while IFS='|' read -r mirror snapshot machine expected; do
    : >"$log"; rm -f "$cache/unstable-$arch.tar"
    # shellcheck disable=SC2016 # expanded here, in the stand-in's quotes
    stand_in apt-config "${machine:+echo 'Acquire::Check-Valid-Until \"$machine\";'}"
    ZENDRITH_DEBIAN_MIRROR=$mirror ZENDRITH_DEBIAN_SNAPSHOT=$snapshot debian tarball unstable
    status_is 0
    equal "$(calls)" "mmdebstrap --mode=unshare --variant=buildd --arch=$arch --skip=output/mknod ${expected:+$expected }unstable WORK/root.tar${mirror:+ $mirror}"
  done <<'EOF'
http://mirror.example/snapshot/debian/20250520T000000Z/|||--aptopt=Acquire::Check-Valid-Until "false"
|yes||--aptopt=Acquire::Check-Valid-Until "false"
||false|--aptopt=Acquire::Check-Valid-Until "false"
||true|
http://mirror.example/debian/|||
|||
EOF
}

@test "i386 on amd64 runs natively: no binfmt handler asked for, and the suite gets the caller's factor" {
  [ "$arch" = amd64 ] || skip "only an amd64 machine runs i386 natively"
  ! grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null ||
    skip "qemu-i386's handler is enabled here, which would let an emulated build on as well"
  debian source
  debian tarball trixie i386
  status_is 0
  # With no factor given, an emulated build would take 10.
  ZENDRITH_WAIT_SCALE='' debian sbuild trixie i386
  status_is 0
  calls | grep -qxF "sbuild config: \$build_environment = { 'ZENDRITH_WAIT_SCALE' => '1' };" ||
    { calls; return 1; }
}

@test "a TMPDIR whose name holds a quote and a backslash: sbuild's configuration reads back the folder it names" {
  local odd="$tmp/o'brien \\ x" template
  mkdir -m 1777 "$odd"
  debian source
  debian tarball trixie
  run_script env TMPDIR="$odd" bash "$fixture/scripts/debian.sh" sbuild trixie
  status_is 0
  # As sbuild reads it: Perl.
  sed -n 's/^sbuild config: //p' "$log" >"$work/sbuild.conf"
  # shellcheck disable=SC2016 # Perl's own variables
  template=$(perl -e 'our $unshare_tmpdir_template; do $ARGV[0] or die "not read: $@"; print $unshare_tmpdir_template' \
    "$work/sbuild.conf")
  [[ $template == "$odd/zendrith-debian."*"/tmp/sbuild.XXXXXXXXXX" ]] || { echo "the template: $template"; return 1; }
}

@test "an emulated processor without its binfmt handler is refused with the line that enables it" {
  local step
  debian source
  for step in tarball sbuild; do
    debian "$step" trixie zz80
    status_is 1
    said "zz80 runs under qemu-user, and its binfmt handler is not enabled here; as root: update-binfmts --enable qemu-zz80"
    # sbuild's turn finds a root, which is not the reason it stops.
    mkdir -p "$cache"
    tar -cf "$cache/trixie-zz80.tar" -T /dev/null
  done
  not_said "== mmdebstrap"
  [ "$(cut -d' ' -f1 "$log")" = "$(printf 'release-tarball.sh\ndpkg-source')" ]
  # The handlers' names are qemu's, not always Debian's for the
  # architecture; one enabled on this machine lets its build on, untested.
  local case machine handler
  for case in arm64:qemu-aarch64 armhf:qemu-arm armel:qemu-arm riscv64:qemu-riscv64 \
    ppc64el:qemu-ppc64le s390x:qemu-s390x; do
    machine=${case%:*} handler=${case#*:}
    # This machine's own runs natively.
    [ "$machine" != "$arch" ] || continue
    ! grep -qx enabled "/proc/sys/fs/binfmt_misc/$handler" 2>/dev/null || continue
    debian tarball trixie "$machine"
    status_is 1
    said "$machine runs under qemu-user, and its binfmt handler is not enabled here; as root: update-binfmts --enable $handler"
  done
}

@test "the tools run in a session of their own, from /dev/null, and what they print loses its control characters" {
  debian source
  # CSI as a C1 control, in UTF-8 and as a raw byte; UTF-8 characters whose
  # bytes run past 0x80 stay whole.
  # Under a caller's umask 077, the tool's is a buildd's.
  umask 077
  # shellcheck disable=SC2030 # for this test alone
  script_env+=(POSIXLY_CORRECT=1)
  SESSION=yes SAY='plain\033[31mred\033]0;title\007\r\001done\ttab \302\2331m\2332m\303\251\342\234\224\n' debian tarball trixie
  status_is 0
  local sid pid
  local mask posix cwd tmpdir
  local record
  record=$(grep "^mmdebstrap session" "$log")
  # The folders last, as they may hold spaces.
  read -r _ _ sid _ pid _ stdin _ mask _ posix _ <<<"$record"
  tmpdir=${record##* tmpdir }
  cwd=${record##* cwd }
  cwd=${cwd% tmpdir *}
  equal "$mask" 0022
  # Its TMPDIR every id may write in, and none remove another's files from.
  equal "$tmpdir" 1733
  equal "$posix" unset
  # Nor does it write in the caller's folder.
  [[ $cwd == "$tmp"/zendrith-debian.* ]] || { echo "the tool ran in $cwd"; return 1; }
  # As root, the first process of a process namespace of its own.
  if [ -n "$contained" ]; then equal "$pid" 1; else equal "$sid" "$pid"; fi
  equal "$stdin" /dev/null
  # Nothing of the caller's but the standard three, such as bats' own
  # descriptor 3; 255 is the stand-in's bash reading its script.
  equal "$(sort -n "$log.fds" | paste -sd' ')" "0 1 2 255"
  said "plain[31mred]0;titledone"$'\t'"tab 1m2m"$'\303\251\342\234\224'
  [[ "$output" != *$'\e'* && "$output" != *$'\r'* && "$output" != *$'\a'* && "$output" != *$'\001'* ]]
}

# The one filter of what the tools and the branch say: each case's bytes,
# then what is kept of them.
# shellcheck disable=SC2031 # each test has its own
@test "printable keeps valid UTF-8, tab and newline, and drops C0, DEL, C1 and every invalid sequence" {
  local input expected
  while IFS='|' read -r input expected; do
    # shellcheck source=scripts/lib/apart.sh
    equal "$(printf '%b' "$input" | (. "$project/scripts/lib/apart.sh" && printable) | od -An -c)" \
      "$(printf '%b' "$expected" | od -An -c)"
  done <<'EOF'
plain\ttab\n|plain\ttab\n
\302\240\2332J\n|\302\2402J\n
\302\2331m\n|1m\n
\033]52;c;aGVsbG8=\007\n|]52;c;aGVsbG8=\n
\033[2J\001\177\n|[2J\n
\300\257\340\200\257\360\200\200\257\n|\n
\355\240\200\355\277\277\n|\n
\200\277a\277\n|a\n
line\r\n|line\n
\303\251\342\234\224\360\237\230\200\n|\303\251\342\234\224\360\237\230\200\n
\364\220\200\200\303\n|\n
EOF
}

@test "what the branch holds is said without its control characters: a version's OSC 52 on the == lines and in a failure" {
  # shellcheck disable=SC2059 # the escapes are the point
  printf 'zendrith (0.1.0\033]52;c;aGk=\007-1) unstable; urgency=medium\n\n  * Fixture.\n\n -- A <a@example.org>  Tue, 22 Dec 2026 12:00:00 +0000\n' \
    >"$fixture/debian/changelog"
  debian source
  said "== release tarball:"
  no_control_characters
  said "]52;c;aGk="
}

# One of the stand-in's children ignores TERM, outside the work folder; one,
# where the tool is contained, has left the session, which only the end of
# its process namespace ends.
# shellcheck disable=SC2031 # each test has its own
@test "a kill ends the tool's session, even what ignores TERM or left it, removes what it left, and says where it stopped" {
  local signal number pid status
  debian source
  mkdir -p "$cache"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  for signal in INT TERM HUP; do
    rm -f "$work/started"
    # A shell's background job starts with INT ignored, which bash would keep.
    env --default-signal=INT PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" HANG=yes ESCAPE="$contained" \
      ZENDRITH_WAIT_SCALE=0.05 setsid bash "$fixture/scripts/debian.sh" sbuild trixie >"$work/said" 2>&1 </dev/null &
    pid=$!
    wait_for_file "$work/started"
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    number=$(kill -l "$signal")
    equal "$status" "$((128 + number))"
    grep -qx "debian.sh: stopped by SIG$signal during sbuild trixie $arch" "$work/said" || { cat "$work/said"; return 1; }
    nothing_left_running
    empty_folder "$tmp"
  done
}

# In a mount namespace whose /etc is a folder of the test's, in which the
# script writes new files and renames them.
ids_in_etc() { # further commands of the inner shell, after one run of ids
  mkdir -p "$work/etc"
  cp -a /etc/passwd /etc/group /etc/ld.so.cache /etc/alternatives "$work/etc/" 2>/dev/null || true
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'mount --bind "$1" /etc && bash "$2" ids && '"${1:-:}" sh "$work/etc" "$fixture/scripts/debian.sh"
}

@test "ids: root gets a range after every other by usermod, where it has none; the tools see root's line first, wherever it is" {
  [ "$(id -u)" -eq 0 ] || skip "the ids step is root's"
  unshare --mount true 2>/dev/null || skip "no mount namespace here for a stand-in /etc"
  command -v usermod >/dev/null || skip "usermod is missing (Debian package passwd)"
  local before after file
  while IFS='|' read -r before after; do
    printf '%b' "$before" >"$work/etc-subuid"
    mkdir -p "$work/etc"
    cp "$work/etc-subuid" "$work/etc/subuid"
    cp "$work/etc-subuid" "$work/etc/subgid"
    chmod 640 "$work/etc/subgid"
    # Twice: the second run changes nothing.
    # shellcheck disable=SC2016 # the inner shell expands them
    ids_in_etc 'bash "$2" ids'
    status_is 0
    for file in subuid subgid; do
      equal "$(cat "$work/etc/$file"; echo .)" "$(printf '%b' "$after"; echo .)"
    done
    equal "$(stat -c %a "$work/etc/subgid")" 640
    [ ! -e "$work/etc/subuid.lock" ] && [ ! -e "$work/etc/subuid+" ]
  done <<'EOF'
|root:100000:65536\n
user:100000:65536\n|user:100000:65536\nroot:165536:65536\n
a:100000:65536\nb:300000:1000\n\n\n|a:100000:65536\nb:300000:1000\n\n\nroot:301000:65536\n
root:200000:65536\nuser:100000:65536\n|root:200000:65536\nuser:100000:65536\n
0:200000:65536\nuser:100000:65536\n|0:200000:65536\nuser:100000:65536\n
user:100000:65536\nroot:165536:65536\n|user:100000:65536\nroot:165536:65536\n
EOF
  # The last case's range, first id to last, as it stood.
  said "root has subordinate ids already: 165536-231071"
  # Root's line below another's, as a useradd sorts it: a tool sees it
  # first, in its own namespace.
  [ -n "$contained" ] || return 0
  printf 'user:100000:65536\nroot:165536:65536\n' >"$work/etc/subuid"
  cp "$work/etc/subuid" "$work/etc/subgid"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in mmdebstrap 'head -n 1 /etc/subuid /etc/subgid >>"'"$log"'"; for a; do [[ $a != *.tar ]] || tar -cf "$a" -T /dev/null; done'
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'mount --bind "$1" /etc && bash "$2" tarball trixie' sh "$work/etc" "$fixture/scripts/debian.sh"
  status_is 0
  equal "$(grep -v '^$' "$log")" "==> /etc/subuid <==
root:165536:65536
==> /etc/subgid <==
root:165536:65536"
  equal "$(cat "$work/etc/subuid")" "user:100000:65536
root:165536:65536"
  # No room below 2^32, and another holding the lock.
  printf 'user:4294900000:65536\n' >"$work/etc/subuid"
  ids_in_etc
  status_is 1
  said "ids: /etc/subuid leaves no room for a range of 65536 ids below 2^32"
  equal "$(cat "$work/etc/subuid")" "user:4294900000:65536"
  printf 'user:100000:65536\n' >"$work/etc/subuid"
  cp "$work/etc/subuid" "$work/etc/subgid"
  echo 1 >"$work/etc/subuid.lock"
  ids_in_etc
  status_is 1
  said "debian.sh: ids: usermod failed"
  equal "$(cat "$work/etc/subuid")" "user:100000:65536"
}

# shellcheck disable=SC2031 # each test has its own
@test "a TMPDIR the mapped ids cannot pass is refused; wrong arguments are usage errors" {
  mkdir -m 700 "$tmp/closed"
  debian source
  run_script env TMPDIR="$tmp/closed" bash "$fixture/scripts/debian.sh" sbuild trixie
  status_is 1
  said "TMPDIR: the tools' mapped ids cannot pass $tmp/closed; set TMPDIR to a folder such as /tmp"
  empty_folder "$tmp/closed"
  not_said "== sbuild"
  : >"$log"
  local arguments
  for arguments in "" "frobnicate" "sbuild" "source trixie" "sbuild 'tri xie'" "sbuild trixie amd64 extra" "-x"; do
    eval "debian $arguments"
    status_is 2
    equal "$output" "usage: debian.sh STEP [RELEASE [ARCH]]"
  done
  [ ! -s "$log" ]
  # Nor does a factor for the waits that is no number.
  local scale
  local marked=("${script_env[@]}")
  for scale in abc 0 -2; do
    # shellcheck disable=SC2030 # for this test alone
    script_env=("${marked[@]}" "ZENDRITH_WAIT_SCALE=$scale")
    debian sbuild trixie
    status_is 2
    said "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0"
  done
  [ ! -s "$log" ]
}

@test "a TMPDIR relative to the folder it runs from: its run's folder given to the tools by its full path, and removed" {
  local relative=${tmp#"$work"/}
  script_timeout=60 run_script env -C "$work" TMPDIR="$relative" bash "$fixture/scripts/debian.sh" tarball trixie
  status_is 0
  [ -f "$cache/trixie-$arch.tar" ]
  [[ $(calls) == "mmdebstrap --mode=unshare --variant=buildd "*" trixie WORK/root.tar" ]] || { calls; return 1; }
  empty_folder "$tmp"
}

@test "a kill -9 of the script, which it cannot catch, still ends the tool it ran, even where TERM came in ignored" {
  debian source
  mkdir -p "$cache"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  local pid
  # As under nohup, or in a package build that ignores TERM: the script and
  # all it starts begin with TERM ignored.
  # shellcheck disable=SC2016,SC2031 # the inner shell expands it; each test has its own
  env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" HANG=yes ESCAPE="$contained" \
    bash -c 'trap "" TERM; exec setsid bash "$0" sbuild trixie' "$fixture/scripts/debian.sh" \
    >"$work/said" 2>&1 </dev/null &
  pid=$!
  wait_for_file "$work/started"
  kill -KILL "$pid"
  wait "$pid" || true
  # Contained, the stand-in's own id is its namespace's, and every process
  # the run started ends with it; else the tool ends on its TERM.
  if [ -n "$contained" ]; then wait_until "every process of the run's end" none_running
  else wait_until "the stand-in sbuild's end" ended "$(cat "$work/started")"; fi
}

# piuparts runs the package's scripts as root: the stand-in does what a
# hostile maintainer script would, writes to a file of the machine's root,
# looks for the script's process and its terminal, and mounts, then hangs.
# shellcheck disable=SC2031 # each test has its own
@test "piuparts: the package's scripts get no root of the machine's and no process of it, and a kill leaves nothing mounted" {
  [ -n "$maps_root" ] || skip "piuparts runs only as root, where root can map its subordinate ids"
  mkdir -p "$cache" "$out/trixie-$arch"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  chmod 644 "$cache/trixie-$arch.tar"
  touch "$out/trixie-$arch/zendrith_0.1.0-1_$arch.deb"
  echo "machine's" >"$work/canary"
  mkdir -m 1777 "$work/flag"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in piuparts 'for argument; do [[ $argument != --existing-chroot=* ]] || root=${argument#*=}; done
echo owned >>"'"$work/canary"'" 2>/dev/null
grep -l "debian[.]sh" /proc/[0-9]*/cmdline 2>/dev/null | sed "s/^/seen /" >>"'"$log"'"
echo "uid $(id -u), mapped $(awk "{ print \$2 }" /proc/self/uid_map)" >>"'"$log"'"
for argument; do [[ $argument != *evil* ]] || echo "planted $argument" >>"'"$log"'"; done
mkdir -p "$root/proc" && mount -t tmpfs none "$root/proc" &&
  mkdir "$root/proc/inner" && mount -t tmpfs none "$root/proc/inner" &&
  echo $$ >"'"$work/flag"'/started" && sleep 300 & wait'
  # Another id plants a package beside the root while it is unpacked (its
  # folder's name shows in every command line), as the last command of that
  # step, ln, starts.
  stand_in ln 'setpriv --reuid=65534 --regid=65534 --clear-groups sh -c ": >../zendrith_evil.deb" 2>/dev/null &&
  echo "planted beside the root" >>"'"$log"'"
exec /usr/bin/ln "$@"'
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount --propagation private bash -c 'mount --bind "$4" /etc/subuid && mount --bind "$4" /etc/subgid &&
    { bash "$1" piuparts trixie & pid=$!
    until [ -e "$2/started" ]; do sleep 0.1; done
    for id in 65534 100000; do
      if setpriv --reuid=$id --regid=$id --clear-groups ls "$3"/zendrith-debian.*/tmp "$3"/zendrith-debian.*; then echo "$id listed"
      else echo "$id did not list"; fi
    done
    kill -TERM "$pid"; status=0; wait "$pid" || status=$?
    echo "status $status"
    findmnt -rn -o TARGET | grep -F "$3" || echo "nothing mounted"; }' \
    sh "$fixture/scripts/debian.sh" "$work/flag" "$tmp" "$work/ids"
  said "debian.sh: stopped by SIGTERM during piuparts trixie $arch"
  said "status 143"
  said "nothing mounted"
  # Neither another user nor another run's mapped root finds the run's
  # folders.
  said "65534 did not list"
  said "100000 did not list"
  equal "$(cat "$work/canary")" "machine's"
  ! grep "^seen\|^planted" "$log" || { cat "$log"; return 1; }
  grep -qx "uid 0, mapped 100000" "$log" || { cat "$log"; return 1; }
  empty_folder "$tmp"
}

@test "lintian: the release's own lintian, in a fresh root of it made by mmdebstrap, on copies of the packages; a finding fails the step" {
  debian source
  debian tarball trixie
  debian sbuild trixie
  : >"$log"
  debian lintian trixie
  status_is 0
  local call
  call=$(calls)
  [[ $call == "mmdebstrap --mode=unshare --variant=apt --include=lintian "* && $call == *" trixie /dev/null" ]] ||
    { echo "$call"; return 1; }
  said "lintian --pedantic --fail-on error,warning --display-info *.dsc *.deb"
  # No lintian of this machine's.
  [ "$(grep -c '^lintian' "$log")" -eq 0 ]
  FAIL_AT=mmdebstrap debian lintian trixie
  status_is 1
  equal "${lines[-1]}" "debian.sh: lintian trixie failed (status 9)"
  empty_folder "$tmp"
}

# shellcheck disable=SC2031 # each test has its own
@test "cross R A: sbuild of the source package for A in this machine's root of R, with the cross and nocheck profiles" {
  debian cross trixie
  status_is 2
  debian source
  debian cross trixie arm64
  status_is 1
  said "no root of trixie for $arch: run 'debian.sh tarball trixie $arch' first"
  debian tarball trixie
  # What sbuild leaves, named for the host's architecture.
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in sbuild 'echo "sbuild $*" >>"'"$log"'"
for f in deb changes buildinfo build; do echo built >"zendrith_0.1.0-1_arm64.$f"; done'
  : >"$log"
  debian cross trixie arm64
  status_is 0
  said "$out/trixie-arm64/zendrith_0.1.0-1_arm64.deb"
  equal "$(calls | sed -n 1p)" "sbuild --chroot-mode=unshare --dist=trixie --build=$arch --host=arm64 --profiles=cross,nocheck --chroot-setup-commands=apt-get update --chroot-setup-commands=apt-get install -y apt-utils --chroot=trixie-$arch --jobs=$(nproc) --verbose --no-run-lintian --no-run-piuparts --no-run-autopkgtest WORK/build/zendrith_0.1.0-1.dsc"
  [ -f "$out/trixie-arm64/build.log" ]
}

# shellcheck disable=SC2031 # each test has its own
@test "source: a checkout past the release's tag gives a snapshot's version, the release's own commit the release's" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$fixture" init -q
  git -C "$fixture" add -A
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qm release
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in dpkg-source 'head -n 6 "$2/debian/changelog" >>"'"$log"'"
touch "zendrith_$(sed -n "1s/^[^(]*(\([^)]*\)).*/\1/p" "$2/debian/changelog").dsc"'
  local hash day
  hash=$(git -C "$fixture" rev-parse --short=7 HEAD)
  day=$(TZ=UTC git -C "$fixture" log -1 --date=format-local:%Y%m%d --format=%cd)
  debian source
  status_is 0
  equal "${lines[-1]}" "$out/zendrith_0.1.0+git$day.$hash-1.dsc"
  equal "$(sed -n 2,6p "$log")" "zendrith (0.1.0+git$day.$hash-1) unstable; urgency=medium

  * Snapshot of commit $(git -C "$fixture" rev-parse HEAD).

 -- A <a@example.org>  $(LC_ALL=C TZ=UTC git -C "$fixture" log -1 --date=format-local:'%a, %d %b %Y %H:%M:%S +0000' --format=%cd)"
  [ -f "$out/zendrith_0.1.0+git$day.$hash.orig.tar.gz" ]
  git -C "$fixture" tag v0.1.0
  rm -rf "$out"
  : >"$log"
  debian source
  status_is 0
  equal "${lines[-1]}" "$out/zendrith_0.1.0-1.dsc"
  equal "$(sed -n 2p "$log")" "zendrith (0.1.0-1) unstable; urgency=medium"
}

# Another user's folder on the out folder's path could swap what root
# writes and reads there, by a link or a file of its own.
# shellcheck disable=SC2031 # each test has its own
@test "an out folder, or a folder on its path, that is another user's or others may write is refused; a second run waits for the first" {
  [ "$(id -u)" -eq 0 ] || skip "the other user is made by root's chown"
  local other=$work/other
  mkdir -p "$other/out"
  chown -R 65534:65534 "$other"
  echo "root's" >"$work/precious"
  ln -s "$work/precious" "$other/out/zendrith_0.1.0-1.dsc"
  for folder in "$other/out" "$other/out/below"; do
    run_script env ZENDRITH_DEBIAN_OUT="$folder" bash "$fixture/scripts/debian.sh" source
    status_is 1
    said "debian.sh: $folder: $other"
    said "is another user's: give another folder"
    not_said "== release tarball"
  done
  mkdir -m 777 "$work/open"
  run_script env ZENDRITH_DEBIAN_OUT="$work/open/out" bash "$fixture/scripts/debian.sh" source
  status_is 1
  said "$work/open/out: others may write in $work/open: give another folder"
  # Sticky, as /tmp is: in it, yes; as the out folder itself, no.
  mkdir -m 1777 "$work/sticky"
  run_script env ZENDRITH_DEBIAN_OUT="$work/sticky" bash "$fixture/scripts/debian.sh" source
  status_is 1
  said "$work/sticky: others may write in $work/sticky: give another folder"
  run_script env ZENDRITH_DEBIAN_OUT="$work/sticky/out" bash "$fixture/scripts/debian.sh" source
  status_is 0
  equal "$(cat "$work/precious")" "root's"
  # A run holding the out folder: the second waits, says so, and goes on
  # once the first has ended.
  mkdir -p "$out"
  flock "$out" sleep 3 &
  local holder=$!
  sleep 0.5
  debian source
  status_is 0
  said "debian.sh: waiting for another run that uses $out"
  ! kill -0 "$holder" 2>/dev/null || { echo "the second run did not wait"; return 1; }
  # Through another user's link in a sticky folder, named with a slash after
  # it: the folder it named at the check is the one written, though the link
  # is pointed elsewhere meanwhile.
  mkdir -m 755 "$work/checked" "$work/elsewhere"
  ln -s "$work/checked" "$work/sticky/link"
  chown -h 65534:65534 "$work/sticky/link"
  stand_in dpkg-source "ln -sfn '$work/elsewhere' '$work/sticky/link' && touch zendrith_0.1.0-1.dsc"
  run_script env ZENDRITH_DEBIAN_OUT="$work/sticky/link/" bash "$fixture/scripts/debian.sh" source
  status_is 0
  equal "$(ls -A "$work/elsewhere")" ""
  equal "$(ls -A "$work/checked")" "zendrith_0.1.0-1.dsc
zendrith_0.1.0.orig.tar.gz"
}

@test "odd inputs: an out folder or TMPDIR named like an option, no HOME, an epoch in the version" {
  mkdir "$work/here"
  run_script env -C "$work/here" ZENDRITH_DEBIAN_OUT=-x bash "$fixture/scripts/debian.sh" source
  status_is 0
  [ -f "$work/here/-x/zendrith_0.1.0-1.dsc" ]
  run_script env -C "$work/here" TMPDIR=-t bash "$fixture/scripts/debian.sh" source
  status_is 1
  equal "$output" "debian.sh: TMPDIR: cannot make a folder in $work/here/-t"
  run_script env -u HOME -u XDG_CACHE_HOME bash "$fixture/scripts/debian.sh" source
  status_is 0
  run_script env -u HOME -u XDG_CACHE_HOME bash "$fixture/scripts/debian.sh" tarball trixie
  status_is 1
  equal "$output" "debian.sh: neither XDG_CACHE_HOME nor HOME is set, and the roots are kept in sbuild/ of one"
  sed -i '1s/(0.1.0-1)/(1:0.1.0-1)/' "$fixture/debian/changelog"
  : >"$log"
  debian source
  status_is 0
  equal "$(calls)" "release-tarball.sh
dpkg-source -b zendrith-0.1.0"
}

# A hang-up whose terminal is gone: every write to it fails, which is not
# the run's failure.
# shellcheck disable=SC2031 # each test has its own
@test "a signal keeps its status where nothing can be written any more" {
  debian source
  mkdir -p "$cache"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  rm -f "$work/started"
  env --default-signal=HUP PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" HANG=yes ZENDRITH_WAIT_SCALE=0.05 \
    setsid bash "$fixture/scripts/debian.sh" sbuild trixie >"$work/said" 2>/dev/full </dev/null &
  local pid=$! status=0
  wait_for_file "$work/started"
  kill -HUP "$pid"
  wait "$pid" || status=$?
  equal "$status" 129
  nothing_left_running
  empty_folder "$tmp"
}

# A user's tools map their roots to the user's subordinate ids.
@test "a user: missing subordinate ids named before mmdebstrap, with the usermod line; all names piuparts, left out, and how to run it" {
  [ "$(id -u)" -eq 0 ] || skip "the user is made by root's setpriv"
  command -v setpriv >/dev/null || skip "setpriv is missing (Debian package util-linux)"
  local home=$work/home
  mkdir -p "$home"
  chown 65534:65534 "$home" "$log"
  # Made under the caller's umask, which may be 077.
  chmod -R a+rX "$fixture"
  local as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" XDG_CACHE_HOME="$home/cache"
    ZENDRITH_DEBIAN_OUT="$home/out")
  grep -q "^nobody:\|^65534:" /etc/subuid 2>/dev/null && skip "nobody has subordinate ids here"
  run_script "${as_user[@]}" bash "$fixture/scripts/debian.sh" tarball trixie
  status_is 1
  said "has no subordinate ids in /etc/subuid, which the tools map a root to; as root: usermod --add-subuids"
  not_said "== mmdebstrap"
  if grep -q mmdebstrap "$log"; then echo "mmdebstrap ran"; return 1; fi
  # With ids (a mount namespace of the test's), all runs and says what it left out.
  unshare --mount true 2>/dev/null || return 0
  printf 'nobody:200000:65536\n' >"$work/ids-user"
  chmod 644 "$work/ids-user"
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid && shift && exec "$@"' \
    sh "$work/ids-user" "${as_user[@]}" bash "$fixture/scripts/debian.sh" all trixie
  status_is 0
  said "== piuparts: left out, as it runs only as root"
  [[ ${lines[-1]} == "debian.sh: all trixie $arch: every step passed (source, tarball, sbuild, autopkgtest, lintian, blhc) in "*" s; piuparts was left out, as it runs only as root: run 'debian.sh piuparts trixie $arch' as root where it can" ]] ||
    { echo "last line: ${lines[-1]}"; return 1; }
}

# apart, which the other scripts use for their tools: a kill reaches the
# tool's whole session, not the tool alone, and the tool reads nothing of
# the caller's input.
# shellcheck disable=SC2031 # each test has its own
@test "apart: a TERM to its caller ends the tool's whole session; the tool reads /dev/null, not the caller's input, and gets no other descriptor of it" {
  # shellcheck disable=SC2016 # the inner shells expand them
  printf '%s\n' '. "$1"' 'apart bash -c "ls /proc/\$\$/fd >\"\$0.fds\"; sleep 300 & echo \$! >\"\$0\"; cat >\"\$0.read\"; wait" "$2"' >"$work/caller"
  echo "the caller's" | env "${script_env[@]}" bash "$work/caller" "$project/scripts/lib/apart.sh" "$work/child" &
  local pid=$! status=0
  wait_for_file "$work/child.read"
  wait_until "the child's pid" test -s "$work/child"
  kill -TERM "$pid"
  wait "$pid" || status=$?
  equal "$status" 143
  # The child's pid is its namespace's; that it has ended, nothing_left_running sees.
  equal "$(cat "$work/child.read")" ""
  # Nor any other descriptor of the caller's, such as bats' own 3.
  equal "$(sort -n "$work/child.fds" | paste -sd' ')" "0 1 2"
  nothing_left_running
}

# shellcheck disable=SC2031 # each test has its own
@test "suite: the source package's suite and static checks in a fresh root of the release, by autopkgtest with the project's own control file; a failure named" {
  mkdir -p "$fixture/.ci/fresh-root"
  debian suite unstable
  status_is 1
  said "no source package in $out: run 'debian.sh source' first"
  debian source
  debian tarball unstable
  rm -f "$log"
  ZENDRITH_WAIT_SCALE=3 debian suite unstable
  status_is 0
  equal "$(calls)" "autopkgtest --apt-upgrade --no-built-binaries --override-control=PROJECT/.ci/fresh-root/control --env=ZENDRITH_WAIT_SCALE=3 --output-dir=WORK/suite TEST/out/zendrith_0.1.0-1.dsc -- unshare --release unstable --arch $arch --tarball TEST/cache-home/sbuild/unstable-$arch.tar --prefix WORK/tmp/autopkgtest."
  FAIL_AT=autopkgtest debian suite unstable
  status_is 1
  said "debian.sh: suite unstable $arch failed (status 9)"
  empty_folder "$tmp"
  nothing_left_running
}

# A kill while the run waits for another's lock ends the wait there.
# shellcheck disable=SC2031 # each test has its own
@test "a signal while waiting for another run's lock ends the run at once, with its status" {
  mkdir -p "$out"
  env "${script_env[@]}" flock "$out" sleep 300 &
  local holder=$! signal pid status
  for signal in INT TERM HUP; do
    env --default-signal=INT PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" \
      setsid bash "$fixture/scripts/debian.sh" source >"$work/said" 2>&1 </dev/null &
    pid=$!
    wait_until "the wait's word" grep -q "waiting for another run" "$work/said"
    kill -"$signal" "$pid"
    wait_until "the run's end" ended "$pid"
    status=0
    wait "$pid" || status=$?
    equal "$status" "$((128 + $(kill -l "$signal")))"
    grep -qx "debian.sh: stopped by SIG$signal during setup" "$work/said" || { cat "$work/said"; return 1; }
  done
  kill "$holder"
  [ ! -s "$log" ]
  empty_folder "$tmp"
}

# dpkg-source runs as root: what a link of the branch's names outside the
# tree (here a file only root reads) must not reach the source package or
# what is said.
@test "source: a link out of the source tree is refused before dpkg-source; one inside it is kept" {
  # The target's name is the branch's too, and holds an OSC 52.
  local secret=$work/secret$'\033]52;c;aGk=\007'
  echo "root's secret" >"$secret"
  chmod 600 "$secret"
  mkdir -p "$fixture/debian/patches"
  ln -s "$secret" "$fixture/debian/patches/series"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in dpkg-source 'echo "dpkg-source $*" >>"'"$log"'"; cat "$2"/debian/patches/*
touch zendrith_0.1.0-1.dsc'
  debian source
  status_is 1
  said "debian.sh: source: zendrith-0.1.0/debian/patches/series is a link out of the source tree, to $work/secret]52;c;aGk=: not followed"
  no_control_characters
  not_said "secret"$'\n'
  [[ $output != *"root's secret"* ]] || { echo "$output"; return 1; }
  ! grep -q "^dpkg-source" "$log" || { cat "$log"; return 1; }
  rm "$fixture/debian/patches/series"
  echo "fix.patch" >"$fixture/debian/patches/list"
  ln -s list "$fixture/debian/patches/series"
  debian source
  status_is 0
  said "fix.patch"
}

# The version is the one the run started with, whatever is committed
# meanwhile.
# shellcheck disable=SC2031 # each test has its own
@test "a commit made during a run changes none of its files' names" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$fixture" init -q
  git -C "$fixture" add -A
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qm first
  local hash
  hash=$(git -C "$fixture" rev-parse --short=7 HEAD)
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in dpkg-source 'v=$(sed -n "1s/^[^(]*(\([^)]*\)).*/\1/p" "$2/debian/changelog")
touch "zendrith_$v.dsc" "zendrith_$v.debian.tar.xz"
git -C "'"$fixture"'" -c user.name=t -c user.email=t@example.org commit -q --allow-empty -m meanwhile'
  debian source
  status_is 0
  [[ ${lines[-1]} == "$out/zendrith_0.1.0+git"*".$hash-1.dsc" ]] || { echo "$output"; return 1; }
  [ "$(git -C "$fixture" rev-parse --short=7 HEAD)" != "$hash" ]
  compgen -G "$out/zendrith_0.1.0+git*.$hash.orig.tar.gz" >/dev/null
}
