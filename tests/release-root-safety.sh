#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test-release.sh as a user meets it when a run goes wrong: its arguments
# and refusals; runs interrupted in each way a user or a tool ends them; a
# suite that tries to reach the machine; a TMPDIR that fills up; runs side
# by side; and, where a second user can be made, that user's links, FIFOs
# and runs beside root's. The project is replaced by a stand-in whose suite
# starts processes that ignore signals or leave their session, and, but for
# one run, mmdebstrap by a stand-in that makes a root of this machine's /usr,
# read only, in namespaces of its own, so that only the command's own safety
# is timed. After each run no process of it is left, nothing of it is
# mounted, nothing outside its folder changed, and its TMPDIR is empty, or
# holds files alone that rm -rf removes without touching this machine's /dev.
#   release-root-safety.sh [--arguments] [RELEASE]
# Needs what test-release.sh needs (root, or a user with subordinate ids)
# and the archive; as root it also makes a throwaway user, removed at the
# end, for the cases of two users, and mounts a small tmpfs in a mount
# namespace of its own for the full TMPDIR. It prints a line of counts at
# the end. With --arguments it checks only the arguments and refusals that
# come before the archive is asked, which needs neither, as the suite does.
# shellcheck disable=SC2016 # the scripts it writes and starts expand their own
set -euo pipefail
# The root's ids, which are nobody's, must pass through the test's folders,
# whatever umask the caller has.
umask 022

arguments_only=
[ "${1:-}" != --arguments ] || { arguments_only=yes; shift; }
release=${1:-trixie}
project=$(cd "$(dirname "$0")/.." && pwd)
passed=0 failed=0
failure() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}
success() {
  echo "ok: $*"
  passed=$((passed + 1))
}

base=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-safety.XXXXXX")
chmod 755 "$base"
other=
cleanup() {
  kill_leftovers "$base"
  if [ -n "$other" ]; then
    pkill -KILL -u "$other" 2>/dev/null || true
    sleep 0.2
    userdel "$other" 2>/dev/null || true
  fi
  rm -rf --one-file-system "$base" 2>/dev/null || true
}
trap cleanup EXIT
marker=zendrith-safety-$$
run_session=
dev_before=$(find /dev -xdev | wc -l)

# The stand-in mmdebstrap: a root of this machine's /usr and /etc, read
# only, with a /dev/null and a proc of its own, in mount and pid namespaces
# of its own, where the hooks run as mmdebstrap runs them.
stand_ins=$base/stand-ins
mkdir "$stand_ins"
cat >"$stand_ins/mmdebstrap" <<'EOF'
#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
set -euo pipefail
hooks=()
for arg; do
  case "$arg" in --setup-hook=* | --customize-hook=*) hooks+=("${arg#*=}") ;; esac
done
[ "$(id -u)" -eq 0 ] || { echo "stand-in mmdebstrap: not the root of a user namespace" >&2; exit 1; }
root=$(mktemp -d "$TMPDIR/mmdebstrap.XXXXXX")
trap 'rm -rf --one-file-system "$root"' EXIT
echo "I: using $root as tempdir"
unshare --mount --pid --fork --kill-child bash -euc '
  root=$1
  shift
  mkdir -p "$root/usr" "$root/etc" "$root/root" "$root/tmp" "$root/proc" "$root/dev"
  for link in /bin /sbin /lib /lib32 /lib64 /libx32; do [ ! -L "$link" ] || cp -P "$link" "$root$link"; done
  for folder in usr etc; do
    mount --rbind "/$folder" "$root/$folder"
    mount -o remount,bind,ro "$root/$folder"
  done
  touch "$root/dev/null"
  mount --bind /dev/null "$root/dev/null"
  mount -t proc proc "$root/proc"
  echo "I: installing essential packages"
  for hook; do
    case "$hook" in
      "tar-in "*)
        read -r _ file inside <<<"$hook"
        tar -C "$root$inside" -xf "$file"
        ;;
      *) sh -c "$hook" exec "$root" ;;
    esac
  done' stand-in "$root" "${hooks[@]}"
EOF
chmod 755 "$stand_ins/mmdebstrap"

# Stand-in projects: the command itself, with an install step that installs
# nothing and a suite of the behaviour given.
fixture() { # name, the suite's body, "real" to install for a real root
  local folder=$base/$1
  mkdir -p "$folder/scripts/lib"
  cp "$project/scripts/test-release.sh" "$project/scripts/release-root-run.sh" "$folder/scripts/"
  cp "$project/scripts/lib/release-files.sh" "$folder/scripts/lib/"
  {
    printf '#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\n'
    if [ "${3:-}" = real ]; then
      printf '[ "$1" = test ] || exec bash %q "$@"\n' "$project/scripts/install-deps.sh"
    else
      printf '[ "$1" = test ] || exit 0\n'
    fi
    printf 'echo "stand-in installing"\n'
  } >"$folder/scripts/install-deps.sh"
  printf '#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\n%s\n' "$2" >"$folder/scripts/test.sh"
  chmod -R a+rX "$folder"
}
waits="echo '== Release build with g++ (stand-in)'
(trap '' INT TERM HUP; exec -a $marker-stubborn sleep 1000) &
setsid bash -c 'exec -a $marker-escaped sleep 1000' &
sleep 2
echo '      Start 1: StandIn.Waits'
exec -a $marker-suite sleep 1000"
fixture waits "$waits"
fixture real "$waits" real
fixture passes "echo '== Release build with g++ (stand-in)'; echo '      Start 1: StandIn.Passes'"
fixture fails "echo '== Release build with g++ (stand-in)'; echo '      Start 1: StandIn.Fails'; exit 1"
fixture fills "yes >/root/fill; exit 1"
# Outside the root: a folder any id may write to, a file of root's, and a
# file of root's that only root may read.
open=$base/open precious=$base/precious secret=$base/secret
mkdir -m 777 "$open"
echo precious >"$precious"
echo secret >"$secret"
chmod 600 "$secret"
fixture escapes "echo \"echo ran >$open/hook-ran; ls / >$open/listing; echo ran >$precious\" \\
  >>/root/src/zendrith/scripts/release-root-run.sh
mkdir -p /src
ln -sf $precious /src/outcome
ln -sf $secret /root/step
echo '      Start 1: StandIn.Escapes'
exit 1"

# Runs test-release.sh of a fixture in a session of its own, with TMPDIR $3,
# its output in $2; leaves its pid in $run_pid and its session in
# $run_session. A command started in the background here would ignore
# SIGINT, as no user's Ctrl-C finds it, and under nohup SIGHUP too, and bash
# cannot trap a signal ignored when it starts; so the run gets their
# defaults back, as a user's terminal gives them.
# As runs the command as that user; STAND_IN empty runs the real mmdebstrap.
start_run() { # fixture, log, TMPDIR, then test-release.sh's arguments
  local fixture=$1 log=$2 tmp=$3 path=$stand_ins:$PATH as=()
  shift 3
  [ "$fixture" != real ] || path=$PATH
  [ -z "${as_user:-}" ] || as=(setpriv --reuid="$as_user" --regid="$as_user" --init-groups)
  PATH=$path TMPDIR=$tmp setsid "${as[@]}" env --default-signal=HUP,INT,TERM HOME=/nonexistent \
    bash "$base/$fixture/scripts/test-release.sh" "$@" >"$log" 2>&1 </dev/null &
  run_pid=$!
  run_session=$run_pid
}

# The waits go by the clock, not by a count of naps, which a loaded machine
# stretches many times over.
wait_for_line() { # log, pattern, seconds
  local deadline=$((SECONDS + $3))
  until grep -qs -- "$2" "$1"; do
    kill -0 "$run_pid" 2>/dev/null || return 1
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Waits up to the seconds given for the run to end; leaves its status in
# $status, or 255 where it is still running.
end_status() { # seconds
  local deadline=$((SECONDS + $1))
  status=255
  while kill -0 "$run_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.1
  done
  status=0
  wait "$run_pid" 2>/dev/null || status=$?
}

# What is left of a run: its processes (in its session, or marked, or with
# their root or working folder in its TMPDIR), and any mount in its TMPDIR.
leftovers() { # TMPDIR
  local pid link left=
  for pid in $(ps -e -o pid= -o sid= | awk -v s="$run_session" '$2 == s { print $1 }') \
    $(pgrep -f "$marker" || true); do
    left+=" $pid:$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
  done
  for link in /proc/[0-9]*/root /proc/[0-9]*/cwd; do
    case "$(readlink "$link" 2>/dev/null)" in "$1"/*) left+=" ${link%/*}" ;; esac
  done
  if grep -qs -- " $1/" /proc/[0-9]*/mountinfo; then
    left+=" mounts:$(grep -hs -- " $1/" /proc/[0-9]*/mountinfo | awk '{ print $5 }' | sort -u | tr '\n' ' ')"
  fi
  echo "$left"
}

# What a failed run left running goes, so that it cannot spoil the next.
kill_leftovers() { # TMPDIR
  local pid
  for pid in $(ps -e -o pid= -o sid= | awk -v s="$run_session" '$2 == s { print $1 }') \
    $(pgrep -f "$marker" || true) $(pgrep -f "mmdebstrap.*$1" || true); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}

# Nothing of the run may be left 10 s after it ended (or the seconds
# given); with files allowed, rm -rf of them must leave this machine's /dev
# as it was; files kept are left for the next run. Nothing outside the root may have changed.
expect_nothing_left() { # what, TMPDIR, files allowed, seconds
  local what=$1 tmp=$2 left deadline=$((SECONDS + ${4:-10}))
  while left=$(leftovers "$tmp") && [ -n "$left" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
  done
  if [ -n "$left" ]; then
    failure "$what: left running or mounted:$left"
    kill_leftovers "$tmp"
  fi
  if [ -n "$(ls -A "$tmp")" ] && [ "${3:-}" != kept ]; then
    if [ -z "${3:-}" ]; then
      # shellcheck disable=SC2012 # the names are only shown
      failure "$what: left in TMPDIR: $(ls -A "$tmp" | tr '\n' ' ')"
    else
      local before after
      before=$(find /dev -xdev | wc -l)
      rm -rf "${tmp:?}"/* 2>/dev/null || true
      after=$(find /dev -xdev | wc -l)
      [ "$before" -eq "$after" ] || failure "$what: rm -rf of what it left took /dev from $before to $after entries"
    fi
  fi
  outside_unchanged "$what"
  [ -n "$left" ] || success "$what: nothing left"
}
outside_unchanged() { # what
  # shellcheck disable=SC2012 # the names are only shown
  [ -z "$(ls -A "$open")" ] || failure "$1: the root wrote outside it: $(ls -A "$open" | tr '\n' ' ')"
  [ "$(cat "$precious")" = precious ] || failure "$1: the root changed $precious: $(cat "$precious")"
  rm -f "$open"/*
  echo precious >"$precious"
}

# A refusal: status 2, one line that names what it must, and nothing made.
refused_tmp=$base/refused
mkdir "$refused_tmp"
check_refusal() { # status, what the message must name, then env assignments and arguments
  local expected=$1 named=$2 status=0 said assignments=()
  shift 2
  while [[ ${1:-} =~ ^[A-Za-z_]+= ]]; do
    assignments+=("$1")
    shift
  done
  said=$(env TMPDIR="$refused_tmp" PATH="$stand_ins:$PATH" "${assignments[@]}" \
    bash "$base/waits/scripts/test-release.sh" "$@" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    failure "test-release.sh $*: status $status, not $expected: $said"
  elif ! grep -qF -- "$named" <<<"$said"; then
    failure "test-release.sh $*: said '$said', which does not name '$named'"
  elif [ "$expected" -ne 0 ] && [ "$(wc -l <<<"$said")" -ne 1 ]; then
    failure "test-release.sh $*: said more than one line: $said"
  elif [ -n "$(ls -A "$refused_tmp")" ]; then
    failure "test-release.sh $*: made $(ls -A "$refused_tmp")"
  else
    success "test-release.sh $*: status $status, names $named"
  fi
}
check_refusal 0 'usage: test-release.sh' --help
check_refusal 0 'usage: test-release.sh' -h
check_refusal 2 '--bogus' --bogus "$release"
check_refusal 2 'nosucharch' --arch nosucharch "$release"
check_refusal 2 'usage: test-release.sh' --quick
spaced="$base/with space"
mkdir "$spaced"
check_refusal 2 'space' TMPDIR="$spaced" "$release"
# TMPDIR is judged at its target: a link to a folder the root's ids cannot
# pass is refused at once.
mkdir -m 700 "$base/closed"
ln -s closed "$base/to-closed"
check_refusal 2 "cannot pass $base/closed" TMPDIR="$base/to-closed" "$release"
# With the handler off, as binfmt_misc shows it, the run refuses and names
# the command that turns it on; this machine's handlers are as they were.
# That check comes after those of the user: it is reached as root, or by a
# user with subordinate ids and user namespaces.
if [ "$(id -u)" -eq 0 ] || { grep -qs "^$(id -un):" /etc/subuid && unshare --user true 2>/dev/null; }; then
  mkdir "$base/binfmt-off"
  handlers() { { grep -s . /proc/sys/fs/binfmt_misc/qemu-* /proc/sys/fs/binfmt_misc/status || true; } | sort; }
  handlers_before=$(handlers)
  # Two architectures that are foreign here, wherever the suite runs: in an
  # armhf root, armhf is native and needs no handler.
  host_arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
  tried=0
  for foreign in armhf:arm riscv64:riscv64 s390x:s390x; do
    if [ "${foreign%:*}" = "$host_arch" ] || [ "$tried" -ge 2 ]; then continue; fi
    check_refusal 2 "update-binfmts --enable qemu-${foreign#*:}" ZENDRITH_BINFMT_MISC="$base/binfmt-off" \
      --arch "${foreign%:*}" "$release"
    tried=$((tried + 1))
  done
  [ "$(handlers)" = "$handlers_before" ] ||
    failure "a run changed /proc/sys/fs/binfmt_misc"
fi

if [ -n "$arguments_only" ]; then
  echo "release root arguments: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

check_refusal 2 'nosuchrelease' nosuchrelease
# A proxy on a port whose number holds 404 is not a missing release.
if ! (exec 3<>/dev/tcp/127.0.0.1/4040) 2>/dev/null; then
  check_refusal 1 'cannot read the archive' http_proxy=http://127.0.0.1:4040 "$release"
fi

# A signal during the Release fetch, from an archive that answers nothing:
# the run ends with 128 + the signal, and TMPDIR is empty.
tmp=$base/fetch
mkdir "$tmp"
perl -MIO::Socket::INET -e '$s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1",
  LocalPort => 0) or die; open(F, ">", $ARGV[0]); print F $s->sockport, "\n"; close F;
  $c = $s->accept; open(F, ">>", $ARGV[0]); print F "asked\n"; close F; sleep 60' "$base/proxy" &
proxy_pid=$!
deadline=$((SECONDS + 5))
until [ -s "$base/proxy" ] || [ "$SECONDS" -gt "$deadline" ]; do sleep 0.1; done
http_proxy=http://127.0.0.1:$(head -n 1 "$base/proxy") start_run waits "$base/fetch.log" "$tmp" "$release"
deadline=$((SECONDS + 30))
until grep -q asked "$base/proxy" || [ "$SECONDS" -gt "$deadline" ]; do sleep 0.1; done
kill -TERM "$run_pid"
end_status 30
kill "$proxy_pid" 2>/dev/null || true
[ "$status" -eq 143 ] || failure "SIGTERM during the Release fetch: status $status; it said: $(tail -n 3 "$base/fetch.log")"
expect_nothing_left "SIGTERM during the Release fetch" "$tmp"

# A signal to the command's pid alone, at a phase: it ends within 60 s with
# 128 + the signal, and nothing of it is left.
interrupt() { # what, fixture, signal, its number, the line to wait for
  local what=$1 tmp=$base/$3 log=$base/$3.log
  mkdir "$tmp"
  start_run "$2" "$log" "$tmp" "$release"
  if ! wait_for_line "$log" "$5" 300; then
    failure "$what: never reached '$5'; it said: $(tail -n 5 "$log")"
    kill -KILL "$run_pid" 2>/dev/null || true
  else
    sleep 1
    kill "-$3" "$run_pid"
    end_status 120
    [ "$status" -eq $((128 + $4)) ] || failure "$what: status $status, not $((128 + $4)); it said: $(tail -n 5 "$log")"
  fi
  expect_nothing_left "$what" "$tmp"
}
interrupt "SIGTERM to its pid while dpkg installs a real root" real TERM 15 'I: installing essential packages'
interrupt "SIGHUP to its pid during the build" waits HUP 1 'Release build'

# A run whose suite appends to the hook script it runs under and links the
# paths that once came out to files outside: it ends with a status and a
# line, and nothing outside the root changed.
escape() { # who, a word for them
  local tmp=$base/escape$2
  mkdir -m 1777 "$tmp"
  start_run escapes "$tmp.log" "$tmp" "$release"
  end_status 60
  if [ "$status" -ne 1 ] || ! tail -n 1 "$tmp.log" | grep -q 'failed while building or testing (status 1)'; then
    failure "a suite that reaches for the machine$1: status $status; it said: $(tail -n 3 "$tmp.log")"
  fi
  grep -q secret "$tmp.log" && failure "a suite that reaches for the machine$1 read $secret"
  expect_nothing_left "a suite that reaches for the machine$1" "$tmp"
}
escape '' root

# SIGKILL during the build: only files are left, and the next run, itself
# cut short by two Ctrl-C during the tests, removes them.
tmp=$base/kill
mkdir "$tmp"
start_run waits "$base/kill.log" "$tmp" "$release"
if wait_for_line "$base/kill.log" 'Release build' 60; then
  sleep 1
  kill -KILL "$run_pid"
  end_status 10
  left=$(ls -A "$tmp")
  deadline=$((SECONDS + 10))
  while [ -n "$(leftovers "$tmp")" ] && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
  done
  if [ -n "$(leftovers "$tmp")" ]; then
    failure "SIGKILL during the build: left running or mounted:$(leftovers "$tmp")"
    kill_leftovers "$tmp"
  else
    success "SIGKILL during the build: no process or mount of it within 10 s"
  fi
  start_run waits "$base/twice.log" "$tmp" "$release"
  if wait_for_line "$base/twice.log" 'Start 1' 60; then
    if [ -z "$left" ]; then
      success "SIGKILL during the build left no file"
    elif grep -q 'left by a run that was killed' "$base/twice.log"; then
      success "the run after a SIGKILL removed the files it left: $left"
    else
      failure "the run after a SIGKILL did not remove what that left: $left"
    fi
    kill -INT "-$run_session"
    sleep 0.3
    kill -INT "-$run_session" 2>/dev/null || true
    end_status 60
    if [ "$status" -ne 130 ]; then
      failure "two Ctrl-C during the tests: status $status; it said: $(tail -n 5 "$base/twice.log")"
    elif [ -n "$(ls -A "$tmp")" ] && ! grep -q 'left .* behind' "$base/twice.log"; then
      failure "two Ctrl-C during the tests left $(ls -A "$tmp") and did not say so"
    fi
    expect_nothing_left "two Ctrl-C during the tests" "$tmp" files
  else
    failure "the run after a SIGKILL never reached its tests: $(tail -n 5 "$base/twice.log")"
    kill -KILL "$run_pid" 2>/dev/null || true
  fi
else
  failure "SIGKILL during the build: never reached the build: $(tail -n 5 "$base/kill.log")"
  kill -KILL "$run_pid" 2>/dev/null || true
fi

# SIGSTOP to the run's group, then SIGKILL to its leader: within 30 s no
# process of it is left and nothing is mounted; only files are left, which
# the next run removes.
tmp=$base/stop
mkdir "$tmp"
start_run waits "$base/stop.log" "$tmp" "$release"
if wait_for_line "$base/stop.log" 'Start 1' 60; then
  kill -STOP "-$run_session"
  kill -KILL "$run_pid"
  end_status 10
  [ -z "$(find "$tmp" ! -type f ! -type d ! -type l)" ] ||
    failure "SIGSTOP, then SIGKILL left more than files: $(find "$tmp" ! -type f ! -type d ! -type l | head -n 3)"
  # The files are for the next run to remove.
  expect_nothing_left "SIGSTOP to the group, then SIGKILL to the leader" "$tmp" kept 30
  start_run passes "$base/after-stop.log" "$tmp" "$release"
  end_status 60
  if [ "$status" -ne 0 ] || ! grep -q 'left by a run that was killed' "$base/after-stop.log"; then
    failure "the run after SIGSTOP, then SIGKILL: status $status, did not remove what that left: $(tail -n 3 "$base/after-stop.log")"
  fi
  expect_nothing_left "the run after SIGSTOP, then SIGKILL" "$tmp"
else
  failure "SIGSTOP, then SIGKILL: never reached the tests: $(tail -n 5 "$base/stop.log")"
  kill -KILL "$run_pid" 2>/dev/null || true
fi

# Runs side by side in one TMPDIR, passing and failing by turns: each ends as
# its own suite does, and none removes another's folder. Leaves the count of
# those that did not in $wrong.
side_by_side() { # TMPDIR, count, then the users, by turns
  local tmp=$1 count=$2 i pids=() logs=() expected=() as_user
  shift 2
  local users=("$@")
  for ((i = 0; i < count; i++)); do
    as_user=${users[i % ${#users[@]}]}
    [ "$as_user" != root ] || as_user=
    if [ $((i % 2)) -eq 0 ]; then
      start_run passes "$tmp.$i.log" "$tmp" "$release"
      expected+=(0)
    else
      start_run fails "$tmp.$i.log" "$tmp" "$release"
      expected+=(1)
    fi
    pids+=("$run_pid") logs+=("$tmp.$i.log")
  done
  wrong=0
  for ((i = 0; i < count; i++)); do
    run_pid=${pids[i]}
    end_status 120
    if [ "$status" -ne "${expected[i]}" ] || grep -q 'Removing\|could not remove' "${logs[i]}"; then
      echo "  run $i: status $status, not ${expected[i]}: $(tail -n 2 "${logs[i]}" | tr '\n' ' ')"
      wrong=$((wrong + 1))
    fi
  done
}
tmp=$base/side
mkdir -m 1777 "$tmp"
side_by_side "$tmp" 8 root
[ "$wrong" -eq 0 ] || failure "eight runs at once: $wrong of them went wrong"
expect_nothing_left "eight runs at once" "$tmp"

# A TMPDIR that fills up during the suite: one line names the step and the
# full disk, and nothing is left. Root alone can mount the small tmpfs.
if [ "$(id -u)" -eq 0 ]; then
  tmp=$base/full
  mkdir "$tmp"
  said=$(unshare --mount --propagation private bash -c '
    mount -t tmpfs -o size=24m,mode=1777 full "$1" || exit 99
    PATH=$0:$PATH TMPDIR=$1 bash "$2" "$3"
    echo "status $?"
    echo "left: $(ls -A "$1")"' "$stand_ins" "$tmp" "$base/fills/scripts/test-release.sh" "$release" 2>&1) || true
  if ! grep -q '^status 1$' <<<"$said" ||
    ! grep -q 'failed while building or testing (status 1): TMPDIR .* is full' <<<"$said" ||
    ! grep -q '^left: $' <<<"$said"; then
    failure "a TMPDIR that fills up: $(tail -n 4 <<<"$said")"
  else
    success "a TMPDIR that fills up: one line names the step and the full disk, and nothing is left"
  fi
fi

# A second user, where one can be made: a throwaway user with subordinate
# ids of its own, which useradd gives where /etc/subuid is used.
if [ "$(id -u)" -eq 0 ] && command -v useradd >/dev/null &&
  useradd -M -d /nonexistent -s /bin/bash "zs$$" 2>/dev/null; then
  other=zs$$
  grep -q "^$other:" /etc/subuid || usermod --add-subuids 600000000-600065535 --add-subgids 600000000-600065535 "$other"
  as_other() { setpriv --reuid="$other" --regid="$other" --init-groups env HOME=/nonexistent "$@"; }

  # During a root run, the other user can neither list the run's folder nor
  # reach the root in it, to run its programs or make a folder there.
  tmp=$base/closed-run
  mkdir -m 1777 "$tmp"
  start_run waits "$tmp.log" "$tmp" "$release"
  if wait_for_line "$tmp.log" 'Start 1' 60; then
    run=$(echo "$tmp"/zendrith-release.*)
    reached=
    as_other ls "$run" >/dev/null 2>&1 && reached+=" listed $run;"
    as_other ls "$run/root" >/dev/null 2>&1 && reached+=" listed its root;"
    as_other sh -c 'cat "$1"/root/mmdebstrap.*/root/src/zendrith/scripts/test.sh' - "$run" >/dev/null 2>&1 &&
      reached+=" read a file in it;"
    as_other cat "$run/hook.sh" >/dev/null 2>&1 && reached+=" read its hook;"
    as_other mkdir "$run/root/x" 2>/dev/null && reached+=" made a folder in it;"
    if [ -z "$reached" ]; then
      success "another user cannot reach into a root run"
    else
      failure "another user, during a root run:$reached"
    fi
    kill -TERM "$run_pid"
    end_status 60
  else
    failure "a run for another user to reach into never reached its tests: $(tail -n 3 "$tmp.log")"
  fi
  expect_nothing_left "a root run another user tried to reach into" "$tmp"

  # The other user's links and FIFOs, named as a run's folder and its lock,
  # in a shared folder that is not sticky: root's run opens, makes and
  # removes nothing of them, and does not hang.
  tmp=$base/planted victim=$base/victim
  mkdir -m 777 "$tmp"
  mkdir -m 755 "$victim"
  as_other sh -c 'ln -s "$2" "$1/zendrith-release.link"
    mkdir -m 777 "$1/zendrith-release.fifo" "$1/zendrith-release.locklink"
    mkfifo -m 666 "$1/zendrith-release.fifo/lock"
    ln -s "$2/nologin" "$1/zendrith-release.locklink/lock"' - "$tmp" "$victim"
  planted=$(cd "$tmp" && find . -printf '%p %y %u\n' | sort)
  start_run passes "$tmp.log" "$tmp" "$release"
  end_status 60
  [ "$status" -eq 0 ] || failure "a root run beside another user's links and FIFOs: status $status: $(tail -n 3 "$tmp.log")"
  [ -z "$(ls -A "$victim")" ] || failure "a root run followed another user's links: $(ls -A "$victim")"
  [ "$(cd "$tmp" && find . -printf '%p %y %u\n' | sort)" = "$planted" ] ||
    failure "a root run changed another user's files: $(cd "$tmp" && find . | tr '\n' ' ')"
  ! grep -q 'Removing\|could not remove' "$tmp.log" || failure "a root run tried to remove another user's files"
  rm -rf "${tmp:?}"/*
  expect_nothing_left "a root run beside another user's links and FIFOs" "$tmp"

  # A user's suite that reaches for the machine, as root's did above.
  as_user=$other escape ' (a user)' user
  as_user=

  # Four runs of each user at once, in one TMPDIR.
  tmp=$base/two-users
  mkdir -m 1777 "$tmp"
  side_by_side "$tmp" 8 root "$other"
  [ "$wrong" -eq 0 ] || failure "four runs of each of two users at once: $wrong of them went wrong"
  expect_nothing_left "four runs of each of two users at once" "$tmp"
fi

# Whatever the runs and their removal did, this machine's /dev is as it was.
dev_after=$(find /dev -xdev | wc -l)
if [ "$dev_after" -eq "$dev_before" ]; then
  success "this machine's /dev kept its $dev_before entries"
else
  failure "this machine's /dev went from $dev_before entries to $dev_after"
fi

echo "release root safety: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
