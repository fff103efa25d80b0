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
[ -z "${SESSION:-}" ] || echo "'"$tool"' session $(ps -o sid= -p $$ | tr -d " ") pid $$ stdin $(readlink /proc/$$/fd/0)" >>"'"$log"'"
'"$(tool_makes "$tool")"'
[ "${FAIL_AT:-}" != "'"$tool"'" ] || exit 9'
  done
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
  setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $$ >"'"$work"'/started"; wait; }' ;;
  esac
}

debian() { run_script bash "$fixture/scripts/debian.sh" "$@"; }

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

# The calls, with the run's own folder under TMPDIR written as WORK.
calls() { sed -E "s#$tmp/zendrith-debian\.[A-Za-z0-9]+#WORK#g; s#$fixture#PROJECT#g; s#$work#TEST#g" "$log"; }

@test "all: the source package, a root, sbuild, autopkgtest, piuparts as root, lintian and blhc, in order, with their results kept" {
  ZENDRITH_WAIT_SCALE=2.5 debian all trixie
  status_is 0
  local expected
  expected="release-tarball.sh
dpkg-source -b zendrith-0.1.0
mmdebstrap --variant=buildd --arch=$arch --skip=output/mknod trixie WORK/root.tar
sbuild --chroot-mode=unshare --dist=trixie --arch=$arch --chroot=trixie-$arch --jobs=$(nproc) --verbose --no-run-lintian --no-run-piuparts --no-run-autopkgtest WORK/build/zendrith_0.1.0-1.dsc
sbuild config: \$unshare_tmpdir_template = 'WORK/tmp/sbuild.XXXXXXXXXX';
sbuild config: \$build_environment = { 'ZENDRITH_WAIT_SCALE' => '2.5' };
sbuild config: 1;
autopkgtest --apt-upgrade --env=ZENDRITH_WAIT_SCALE=2.5 --output-dir=WORK/autopkgtest TEST/out/trixie-$arch/zendrith_0.1.0-1_$arch.deb TEST/out/zendrith_0.1.0-1.dsc -- unshare --release trixie --arch $arch --tarball TEST/cache-home/sbuild/trixie-$arch.tar --prefix WORK/tmp/autopkgtest."
  [ "$(id -u)" -ne 0 ] ||
    expected+="
piuparts --distribution=trixie --arch=$arch --existing-chroot=WORK/piuparts-root --tmpdir=WORK/tmp TEST/out/trixie-$arch/zendrith_0.1.0-1_$arch.deb"
  expected+="
lintian --pedantic --fail-on error,warning --display-info TEST/out/zendrith_0.1.0-1.dsc TEST/out/trixie-$arch/zendrith_0.1.0-1_$arch.deb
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
    [ "$tool" != piuparts ] || [ "$(id -u)" -eq 0 ] || continue
    rm -rf "$log" "$out" "$cache"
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
lintian lintian
blhc blhc
EOF
  # A root that failed to be made is not kept.
  rm -rf "$cache"
  FAIL_AT=mmdebstrap debian tarball bookworm
  [ ! -e "$cache/bookworm-$arch.tar" ]
}

@test "in a checkout, the source package's debian/ is the commit's: a build's leftovers and uncommitted changes stay out" {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  git -C "$fixture" init -q
  git -C "$fixture" add -A
  git -C "$fixture" -c user.name=t -c user.email=t@example.org commit -qm fixture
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

@test "reprotest: the source package built twice on this machine, without the suite, once the build's packages are there" {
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
  empty_folder "$tmp"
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
    rm -f "$log"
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
  # The new one replaced the old.
  [ -n "$(find "$cache/trixie-$arch.tar" -mmin -5)" ]
  # A snapshot's expired Release files are accepted there alone: a URL that
  # says so, or a mirror frozen on a date under any URL, named one.
  local mirror snapshot expected
  while IFS='|' read -r mirror snapshot expected; do
    rm -f "$log" "$cache/unstable-$arch.tar"
    ZENDRITH_DEBIAN_MIRROR=$mirror ZENDRITH_DEBIAN_SNAPSHOT=$snapshot debian tarball unstable
    status_is 0
    equal "$(calls)" "mmdebstrap --variant=buildd --arch=$arch --skip=output/mknod ${expected:+$expected }unstable WORK/root.tar${mirror:+ $mirror}"
  done <<'EOF'
http://mirror.example/snapshot/debian/20250520T000000Z/||--aptopt=Acquire::Check-Valid-Until "false"
|yes|--aptopt=Acquire::Check-Valid-Until "false"
http://mirror.example/debian/||
||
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
  SESSION=yes SAY='plain\033[31mred\033]0;title\007\r\001done\ttab \302\2331m\2332m\303\251\342\234\224\n' debian tarball trixie
  status_is 0
  local sid pid
  read -r _ _ sid _ pid _ stdin < <(grep "^mmdebstrap session" "$log")
  equal "$sid" "$pid"
  equal "$stdin" /dev/null
  said "plain[31mred]0;titledone"$'\t'"tab 1m2m"$'\303\251\342\234\224'
  [[ "$output" != *$'\e'* && "$output" != *$'\r'* && "$output" != *$'\a'* && "$output" != *$'\001'* ]]
}

# One of the stand-in's children ignores TERM, outside the work folder; one
# has left the session, but not the work folder, as an unpacked root's
# processes do.
@test "a kill ends the tool's session, even what ignores TERM or left it, removes what it left, and says where it stopped" {
  local signal number pid status
  debian source
  mkdir -p "$cache"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  for signal in INT TERM HUP; do
    rm -f "$work/started"
    # A shell's background job starts with INT ignored, which bash would keep.
    env --default-signal=INT PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" HANG=yes ZENDRITH_WAIT_SCALE=0.05 \
      setsid bash "$fixture/scripts/debian.sh" sbuild trixie >"$work/said" 2>&1 </dev/null &
    pid=$!
    wait_for_file "$work/started"
    kill -"$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    number=$(kill -l "$signal")
    equal "$status" "$((128 + number))"
    grep -qx "debian.sh: stopped by SIG$signal during sbuild trixie $arch" "$work/said" || { cat "$work/said"; return 1; }
    grep -q "the tool's session outlived 3 s (60 s times ZENDRITH_WAIT_SCALE 0.05): killed" "$work/said"
    nothing_left_running
    empty_folder "$tmp"
  done
}

@test "root's subordinate ids go first in /etc/subuid and /etc/subgid, once" {
  [ "$(id -u)" -eq 0 ] || skip "the ids step is root's"
  unshare --mount true 2>/dev/null || skip "no mount namespace here for stand-in /etc files"
  local before after
  while IFS='|' read -r before after; do
    printf '%b' "$before" >"$work/subuid"
    printf '%b' "$before" >"$work/subgid"
    # Twice: the second run changes nothing.
    # shellcheck disable=SC2016 # the inner shell expands them
    run_script unshare --mount sh -c 'mount --bind "$1/subuid" /etc/subuid && mount --bind "$1/subgid" /etc/subgid &&
      bash "$2" ids && bash "$2" ids' sh "$work" "$fixture/scripts/debian.sh"
    status_is 0
    equal "$(cat "$work/subuid")" "$(printf '%b' "$after")"
    equal "$(cat "$work/subgid")" "$(printf '%b' "$after")"
  done <<'EOF'
|root:100000:65536
user:100000:65536\n|root:165536:65536\nuser:100000:65536
a:100000:65536\nb:300000:1000\n|root:301000:65536\na:100000:65536\nb:300000:1000
root:200000:65536\nuser:100000:65536\n|root:200000:65536\nuser:100000:65536
EOF
  # A range of root's further down is the admin's to move, not the script's.
  printf 'user:100000:65536\nroot:165536:65536\n' >"$work/subuid"
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount sh -c 'mount --bind "$1/subuid" /etc/subuid && mount --bind "$1/subgid" /etc/subgid &&
    bash "$2" ids' sh "$work" "$fixture/scripts/debian.sh"
  status_is 1
  said "ids: /etc/subuid gives root a range on a later line: move it to the first"
  equal "$(cat "$work/subuid")" "$(printf 'user:100000:65536\nroot:165536:65536')"
}

@test "a TMPDIR the mapped ids cannot pass is refused; wrong arguments are usage errors" {
  mkdir -m 700 "$tmp/closed"
  debian source
  run_script env TMPDIR="$tmp/closed" bash "$fixture/scripts/debian.sh" sbuild trixie
  status_is 1
  said "TMPDIR: the tools' mapped ids cannot pass $tmp/closed; set TMPDIR to a folder such as /tmp"
  empty_folder "$tmp/closed"
  not_said "== sbuild"
  rm "$log"
  local arguments
  for arguments in "" "frobnicate" "sbuild" "source trixie" "sbuild 'tri xie'" "sbuild trixie amd64 extra" "-x"; do
    eval "debian $arguments"
    status_is 2
    equal "$output" "usage: debian.sh STEP [RELEASE [ARCH]]"
  done
  [ ! -e "$log" ]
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
  [ ! -e "$log" ]
}

@test "a TMPDIR relative to the folder it runs from: its run's folder given to the tools by its full path, and removed" {
  local relative=${tmp#"$work"/}
  script_timeout=60 run_script env -C "$work" TMPDIR="$relative" bash "$fixture/scripts/debian.sh" tarball trixie
  status_is 0
  [ -f "$cache/trixie-$arch.tar" ]
  [[ $(calls) == "mmdebstrap --variant=buildd "*" trixie WORK/root.tar" ]] || { calls; return 1; }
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
  env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" HANG=yes \
    bash -c 'trap "" TERM; exec setsid bash "$0" sbuild trixie' "$fixture/scripts/debian.sh" \
    >"$work/said" 2>&1 </dev/null &
  pid=$!
  wait_for_file "$work/started"
  kill -KILL "$pid"
  wait "$pid" || true
  wait_until "the stand-in sbuild's end" ended "$(cat "$work/started")"
}

# piuparts, as root, mounts /proc and more in the root it is given, in the
# machine's own mount namespace: a kill must not leave them there. The
# stand-in mounts one folder, and one inside it, in a namespace of the test's.
@test "a kill during piuparts unmounts what it mounted in the step's folder, then removes it" {
  [ "$(id -u)" -eq 0 ] || skip "piuparts runs only as root"
  unshare --mount true 2>/dev/null || skip "no mount namespace here for the stand-in's mounts"
  mkdir -p "$cache" "$out/trixie-$arch"
  tar -cf "$cache/trixie-$arch.tar" -T /dev/null
  touch "$out/trixie-$arch/zendrith_0.1.0-1_$arch.deb"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in piuparts 'for argument; do [[ $argument != --existing-chroot=* ]] || root=${argument#*=}; done
mkdir -p "$root/proc" && mount -t tmpfs none "$root/proc" &&
  mkdir "$root/proc/inner" && mount -t tmpfs none "$root/proc/inner" &&
  echo $$ >"'"$work"'/started" && sleep 300 & wait'
  # shellcheck disable=SC2016 # the inner shell expands them
  run_script unshare --mount --propagation private bash -c 'bash "$1" piuparts trixie & pid=$!
    until [ -e "$2" ]; do sleep 0.1; done
    kill -TERM "$pid"; status=0; wait "$pid" || status=$?
    echo "status $status"
    findmnt -rn -o TARGET | grep -F "$3" || echo "nothing mounted"' \
    sh "$fixture/scripts/debian.sh" "$work/started" "$tmp"
  said "debian.sh: stopped by SIGTERM during piuparts trixie $arch"
  said "status 143"
  said "nothing mounted"
  empty_folder "$tmp"
}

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
