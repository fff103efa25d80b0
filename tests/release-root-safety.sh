#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# test-release.sh as a user meets it when a run goes wrong: its arguments,
# then runs interrupted in each way a user or a tool ends them, with the
# project's suite replaced by a stand-in that starts processes which ignore
# signals or leave their session, so that only the command's own safety is
# timed. After each run no process of it is left, nothing of it is mounted,
# and its TMPDIR is empty, or holds files alone that rm -rf removes without
# touching this machine's /dev.
#   release-root-safety.sh [--arguments] [RELEASE]
# Needs what test-release.sh needs (root, or a user with subordinate ids)
# and the archive; it prints a line of counts at the end. With --arguments it
# checks only the arguments that are refused before the archive is asked,
# which needs neither, as the suite does.
set -euo pipefail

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
trap 'kill_leftovers "$base"; rm -rf --one-file-system "$base" 2>/dev/null || true' EXIT
marker=zendrith-safety-$$
run_session=
dev_before=$(find /dev -xdev | wc -l)

# The stand-in project: the command itself, with an install step and a
# suite that only start processes and wait. One of them ignores every
# signal it can, one leaves for a session of its own.
fixture=$base/project
mkdir -p "$fixture/scripts"
cp "$project/scripts/test-release.sh" "$project/scripts/release-root-run.sh" \
  "$project/scripts/release-files.sh" "$fixture/scripts/"
cat >"$fixture/scripts/install-deps.sh" <<EOF
#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
[ "\$1" = test ] || exec bash '$project/scripts/install-deps.sh' "\$@"
echo "stand-in installing"
EOF
cat >"$fixture/scripts/test.sh" <<EOF
#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
echo "== Release build with g++ (stand-in)"
(trap '' INT TERM HUP; exec -a $marker-stubborn sleep 1000) &
setsid bash -c 'exec -a $marker-escaped sleep 1000' &
sleep 2
echo "      Start 1: StandIn.Waits"
exec -a $marker-suite sleep 1000
EOF

# Runs test-release.sh in a session of its own, with TMPDIR $2, its output in
# $1; leaves its pid in $run_pid and its session in $run_session. A command
# started in the background here would ignore SIGINT, as no user's Ctrl-C
# finds it; so it gets SIGINT's default back.
start_run() { # log, TMPDIR, then test-release.sh's arguments
  local log=$1 tmp=$2
  shift 2
  TMPDIR=$tmp setsid env --default-signal=INT bash "$fixture/scripts/test-release.sh" "$@" \
    >"$log" 2>&1 </dev/null &
  run_pid=$!
  run_session=$run_pid
}

wait_for_line() { # log, pattern, seconds
  local tenths=0
  until grep -q -- "$2" "$1"; do
    kill -0 "$run_pid" 2>/dev/null || return 1
    [ "$tenths" -lt $(($3 * 10)) ] || return 1
    sleep 0.1
    tenths=$((tenths + 1))
  done
}

# Waits up to the seconds given for the run to end; leaves its status in
# $status, or 255 where it is still running.
end_status() { # seconds
  local tenths=0
  status=255
  while kill -0 "$run_pid" 2>/dev/null; do
    [ "$tenths" -lt $(($1 * 10)) ] || return 0
    sleep 0.1
    tenths=$((tenths + 1))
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
    left+=" $pid:$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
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

# Nothing of the run may be left 10 s after it ended; with files allowed,
# rm -rf of them must leave this machine's /dev as it was.
expect_nothing_left() { # what, TMPDIR, files allowed
  local what=$1 tmp=$2 left tenths=0
  while left=$(leftovers "$tmp") && [ -n "$left" ] && [ "$tenths" -lt 100 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if [ -n "$left" ]; then
    failure "$what: left running or mounted:$left"
    kill_leftovers "$tmp"
  fi
  if [ -n "$(ls -A "$tmp")" ]; then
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
  [ -n "$left" ] || success "$what: nothing left"
}

# Arguments, before anything is made.
args_tmp=$base/args
mkdir "$args_tmp"
check_arguments() { # status, what the message must name, then the arguments
  local expected=$1 named=$2 status=0 said
  shift 2
  said=$(TMPDIR=$args_tmp bash "$fixture/scripts/test-release.sh" "$@" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ]; then
    failure "test-release.sh $*: status $status, not $expected: $said"
  elif ! grep -q -- "$named" <<<"$said"; then
    failure "test-release.sh $*: said '$said', which does not name '$named'"
  elif [ "$expected" -ne 0 ] && [ "$(wc -l <<<"$said")" -ne 1 ]; then
    failure "test-release.sh $*: said more than one line: $said"
  elif [ -n "$(ls -A "$args_tmp")" ]; then
    failure "test-release.sh $*: made $(ls -A "$args_tmp")"
  else
    success "test-release.sh $*: status $status, names $named"
  fi
}
check_arguments 0 'usage: test-release.sh' --help
check_arguments 0 'usage: test-release.sh' -h
check_arguments 2 '--bogus' --bogus "$release"
[ -n "$arguments_only" ] || check_arguments 2 'nosuchrelease' nosuchrelease
check_arguments 2 'nosucharch' --arch nosucharch "$release"
check_arguments 2 'usage: test-release.sh' --quick
spaced="$base/with space"
mkdir "$spaced"
said=$(TMPDIR=$spaced bash "$fixture/scripts/test-release.sh" "$release" 2>&1) && status=0 || status=$?
if [ "$status" -eq 2 ] && grep -q 'space' <<<"$said" && [ -z "$(ls -A "$spaced")" ]; then
  success "a TMPDIR with a space is refused at once"
else
  failure "a TMPDIR with a space: status $status, said: $said"
fi

if [ -n "$arguments_only" ]; then
  echo "release root arguments: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
fi

# A signal to the command's pid alone, at a phase: it ends within 60 s with
# 128 + the signal, and nothing of it is left.
interrupt() { # what, signal, its number, the line to wait for
  local what=$1 tmp=$base/$2 log=$base/$2.log
  mkdir "$tmp"
  start_run "$log" "$tmp" "$release"
  if ! wait_for_line "$log" "$4" 300; then
    failure "$what: never reached '$4'; it said: $(tail -n 5 "$log")"
    kill -KILL "$run_pid" 2>/dev/null || true
  else
    sleep 1
    kill "-$2" "$run_pid"
    end_status 60
    [ "$status" -eq $((128 + $3)) ] || failure "$what: status $status, not $((128 + $3)); it said: $(tail -n 5 "$log")"
  fi
  expect_nothing_left "$what" "$tmp"
}
interrupt "SIGTERM to its pid while dpkg installs the root" TERM 15 'I: installing essential packages'
interrupt "SIGHUP to its pid during the build" HUP 1 'Release build'

# SIGKILL during the build: only files are left, and the next run, itself
# cut short by two Ctrl-C during the tests, removes them.
tmp=$base/kill
mkdir "$tmp"
start_run "$base/kill.log" "$tmp" "$release"
if wait_for_line "$base/kill.log" 'Release build' 300; then
  sleep 1
  kill -KILL "$run_pid"
  end_status 10
  left=$(ls -A "$tmp")
  tenths=0
  while [ -n "$(leftovers "$tmp")" ] && [ "$tenths" -lt 100 ]; do
    sleep 0.1
    tenths=$((tenths + 1))
  done
  if [ -n "$(leftovers "$tmp")" ]; then
    failure "SIGKILL during the build: left running or mounted:$(leftovers "$tmp")"
    kill_leftovers "$tmp"
  else
    success "SIGKILL during the build: no process or mount of it within 10 s"
  fi
  start_run "$base/twice.log" "$tmp" "$release"
  if wait_for_line "$base/twice.log" 'Start 1' 300; then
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

# Whatever the runs and their removal did, this machine's /dev is as it was.
dev_after=$(find /dev -xdev | wc -l)
if [ "$dev_after" -eq "$dev_before" ]; then
  success "this machine's /dev kept its $dev_before entries"
else
  failure "this machine's /dev went from $dev_before entries to $dev_after"
fi

echo "release root safety: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
