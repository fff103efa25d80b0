#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/lib/apart.sh, which every script runs its tools with: what a tool
# run apart can reach of its caller's, how it is ended, and the filter of
# what it prints.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  lib=$project/scripts/lib/apart.sh
}

teardown() {
  helper_teardown
}

# Runs the lines given in a bash that has sourced apart.sh, as run_script
# does, also as nobody where the test runs as root (then from a copy of the
# library that nobody can read).
apart_in() { # user (self or nobody), lines
  local as=()
  if [ "$1" = nobody ]; then
    [ "$(id -u)" -eq 0 ] || skip "only root can run a test as nobody"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  install -m 644 "$project/scripts/lib/apart.sh" "$project/scripts/lib/wait-scale.sh" "$work/"
  printf '. %q\n%s\n' "$work/apart.sh" "$2" >"$work/caller"
  chmod 644 "$work/caller"
  run_script --apart "${as[@]}" env -C / bash "$work/caller"
}

# shellcheck disable=SC2016 # the caller's shell expands them
@test "a tool run apart sees no process of its caller's, nor its caller's descriptors in /proc, as root and as a user" {
  local user
  for user in self nobody; do
    [ "$user" = self ] || [ "$(id -u)" -eq 0 ] || continue
    apart_in "$user" 'caller=$$
apart bash -c "echo pid \$\$; ls /proc | grep -c \"^[0-9]\"; ls /proc/$caller/fd/0 2>&1 || :; id -u"
echo "$apart_uncontained" >&2'
    status_is 0
    if [[ $stderr == *"no pid namespace for the tools here"* ]]; then
      skip "this kernel gives no pid namespace to $user: $stderr"
    fi
    # Root without subordinate ids keeps its capabilities, and apart says so.
    [[ $user$(id -u) == self0 && $stderr == "as root, each tool kept root's capabilities"* ]] || equal "$stderr" ""
    # The first process of its own namespace; itself and ls, grep and the
    # subshell, nothing else.
    equal "${lines[0]}" "pid 1"
    [ "${lines[1]}" -le 4 ] || { echo "processes seen: ${lines[1]}"; return 1; }
    said "No such file or directory"
    # The caller's own id, not a root of the namespace's.
    equal "${lines[3]}" "$([ "$user" = self ] && id -u || echo 65534)"
  done
}

# shellcheck disable=SC2016 # the caller's shell expands them
@test "as root, a tool run apart holds no capability over the machine's namespaces: it cannot unmount its /proc to see its caller's processes, nor push input into a terminal not its own" {
  command -v python3 >/dev/null || skip "python3 is missing (Debian package python3), which makes the terminal"
  [[ $(cat /proc/self/uid_map) == *4294967295 ]] ||
    skip "run in a user namespace (as scripts/test.sh runs the suite as root), whose root holds no capability over the machine's"
  # A terminal the tool opens, not as its controlling one.
  printf '%s\n' 'import errno, fcntl, os, termios' 'master, slave = os.openpty()' 'try:' \
    '    fcntl.ioctl(slave, termios.TIOCSTI, b"x")' '    print("pushed")' 'except OSError as e:' \
    '    print("refused" if e.errno == errno.EPERM else e.strerror)' >"$work/push.py"
  printf '%s\n' 'umount -l /proc 2>/dev/null' 'ls /proc | grep -c "^[0-9]"' '[ ! -e "/proc/$1" ] || echo "sees its caller"' \
    'python3 "$2"' >"$work/tool.sh"
  chmod 644 "$work/push.py" "$work/tool.sh"
  apart_in self "apart bash $(printf %q "$work/tool.sh") \$\$ $(printf %q "$work/push.py")"'
echo "$apart_uncontained" >&2'
  status_is 0
  [ -z "$stderr" ] || skip "$stderr"
  # Itself, ls and grep, nothing else; the caller not among them.
  [ "${lines[0]}" -le 3 ] || { echo "processes seen: ${lines[0]}"; return 1; }
  equal "${lines[1]}" refused
  # Without root's subordinate ids, no such namespace, and apart says so.
  if [ "$(id -u)" -eq 0 ]; then
    : >"$work/no-ids"
    printf '. %q\n%s\n' "$work/apart.sh" 'apart true; echo "$apart_uncontained"' >"$work/caller"
    run_script unshare --mount bash -c 'mount --bind "$1" /etc/subuid && exec bash "$2"' _ "$work/no-ids" "$work/caller"
    status_is 0
    equal "$output" "as root, each tool kept root's capabilities over this machine: a user namespace to take them needs root's subordinate ids (65534 at least; scripts/debian.sh ids gives them) and newuidmap (Debian package uidmap)"
  fi
  # Where the caller itself may not, the refusal shows nothing of the tool's.
  [ "$(python3 "$work/push.py")" = pushed ] || skip "TIOCSTI into a terminal not its own is refused to the caller here too"
}

# shellcheck disable=SC2016 # the caller's shell expands them
@test "where no pid namespace can be made, the tool runs in a session of its own, and apart says nothing but keeps the reason" {
  stand_in unshare 'exit 1'
  apart_in self 'apart sh -c "ps -o sid= -p \$\$; echo \$\$"; apart true; echo "$apart_uncontained"'
  status_is 0
  equal "$stderr" ""
  equal "${lines[0]// /}" "${lines[1]}"
  [[ ${lines[2]} == "no pid namespace for the tools here (unshare --"*" is refused): each ran in a session of its own alone" ]] ||
    { echo "the reason kept: ${lines[2]}"; return 1; }
}

# Fails after a minute (scaled) unless the command succeeds.
wait_until() { # what it waits for, command...
  local what=$1 limit limit_said deadline
  shift
  scaled_wait limit 60
  deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "no $what within $limit_said"; return 1; }
    sleep 0.1
  done
}

# A TERM to the caller once the tool has started: the tool ignores TERM, or
# leaves a child in a session of its own that holds the filter's pipe open.
@test "a TERM while a tool runs: one that ignores it is killed after the wait, and a child it detached does not hold the caller; 143, nothing left" {
  local tool pid status
  # A child in a session of its own outlives the tool where no pid namespace
  # holds them both.
  # shellcheck disable=SC2016 # the caller's shell expands it
  apart_in self 'apart true; echo "$apart_uncontained"'
  [[ $output != "no pid namespace"* ]] || skip "$output"
  for tool in 'trap "" TERM; echo started; sleep 300' \
    'setsid sleep 300 & echo started; sleep 300' \
    'setsid sleep 300 & trap "" TERM; echo started; sleep 300'; do
    printf '. %q\napart_shown bash -c %q\n' "$lib" "$tool" >"$work/caller"
    # Not the word of the run before.
    rm -f "$work/out"
    # The wait before the KILL, 10 s times the factor: one second.
    env "${script_env[@]}" ZENDRITH_WAIT_SCALE=0.1 timeout 60 bash "$work/caller" >"$work/out" 2>&1 </dev/null &
    pid=$!
    wait_until "word from the tool" grep -q started "$work/out"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    equal "$status" 143
    nothing_left_running
  done
  # Where no pid namespace holds them, a child of the tool's that ignores
  # TERM too goes with the KILL to the tool's process group.
  stand_in unshare 'exit 1'
  printf '. %q\napart_shown bash -c %q\n' "$lib" 'trap "" TERM; sleep 300 & echo started; sleep 300' >"$work/caller"
  rm -f "$work/out"
  env PATH="$stand_ins:$PATH" "${script_env[@]}" ZENDRITH_WAIT_SCALE=0.1 bash "$work/caller" >"$work/out" 2>&1 </dev/null &
  pid=$!
  wait_until "word from the tool" grep -q started "$work/out"
  kill -TERM "$pid"
  wait_until "end of the caller" ended "$pid"
  status=0
  wait "$pid" || status=$?
  equal "$status" 143
  nothing_left_running
}

# The caller's output a pipe that nobody reads, which the filter blocks on.
@test "a TERM or HUP while the filters are stuck writing: they are ended before the caller, with the signal's status, nothing left" {
  local signal pid status unread
  mkfifo "$work/unread"
  exec {unread}<>"$work/unread"
  for signal in TERM HUP; do
    rm -f "$work/started"
    printf '. %q\napart_shown bash -c %q\n' "$lib" "(head -c 1000000 /dev/zero | tr '\\0' x &); touch '$work/started'; sleep 300" >"$work/caller"
    # Not under timeout, which would signal the filters too.
    env "${script_env[@]}" ZENDRITH_WAIT_SCALE=0.1 bash "$work/caller" >"$work/unread" 2>/dev/null </dev/null &
    pid=$!
    wait_until "start of the tool" test -e "$work/started"
    kill "-$signal" "$pid"
    wait_until "end of the caller" ended "$pid"
    status=0
    wait "$pid" || status=$?
    equal "$signal $status" "$signal $((128 + $(kill -l "$signal")))"
    nothing_left_running
  done
  exec {unread}<&-
}

# After apart, a HUP has its default action again: the caller ends at once,
# not once the command in front of it has.
@test "once a tool run apart has ended, a HUP to its caller ends it while its next command runs" {
  printf '. %q\n%s\n' "$lib" "apart true; touch '$work/started'; sleep 300" >"$work/caller"
  env "${script_env[@]}" bash "$work/caller" >/dev/null 2>&1 </dev/null &
  local pid=$!
  wait_until "the tool's end" test -e "$work/started"
  kill -HUP "$pid"
  wait_until "end of the caller" ended "$pid"
}

# shellcheck disable=SC2016 # the caller's shell expands them
@test "a tool that prints much and no line break: passed on as it comes, in bounded memory" {
  # Half a gigabyte of one line, under a limit of a fifth of that.
  apart_in self 'set -o pipefail
ulimit -v 400000
head -c 500000000 /dev/zero | tr "\0" x | printable | wc -c'
  status_is 0
  equal "$output" 500000000
  # What has come shows before the line ends: the writer waits to see it.
  printf '. %q\n%s\n' "$lib" '{ printf "begun"; for _ in $(seq 600); do grep -q begun "$1" && break; sleep 0.1; done; echo; } | printable >"$1"' >"$work/caller"
  env "${script_env[@]}" bash "$work/caller" "$work/out"
  equal "$(cat "$work/out")" begun
}

# Each case's bytes, then what is kept of them; the last three straddle the
# end of the filter's first chunk.
# shellcheck disable=SC2031 # each test has its own
# shellcheck disable=SC2031 # each test has its own
@test "printable drops format and bidi controls and line and paragraph separators, and decodes across its chunks' edges" {
  local input expected
  while IFS='|' read -r input expected; do
    printf '%b' "$input" >"$work/in"
    # shellcheck source=scripts/lib/apart.sh
    equal "$(. "$lib" && printable <"$work/in" | od -An -c)" "$(printf '%b' "$expected" | od -An -c)"
  done <<EOF
a\u202eb\u202ac\u2066d\u2069e\u200ef\u200fg\u061ch\n|abcdefgh\n
line\u2028two\u2029three\u00adx\ufeffy\u200bz\n|linetwothreexyz\n
tab\tstays, \u00e9 and \u2714 and \U0001f600 too\n|tab\tstays, \u00e9 and \u2714 and \U0001f600 too\n
$(head -c 65535 /dev/zero | tr '\0' x)\u20ac\n|$(head -c 65535 /dev/zero | tr '\0' x)\u20ac\n
$(head -c 65534 /dev/zero | tr '\0' x)\U0001f600\n|$(head -c 65534 /dev/zero | tr '\0' x)\U0001f600\n
$(head -c 65535 /dev/zero | tr '\0' x)\342\202|$(head -c 65535 /dev/zero | tr '\0' x)
EOF
}

# shellcheck disable=SC2016 # the inner shells expand them
@test "where perl has no Encode, as with perl-base alone: printable and apart_shown keep printable ASCII, tab and newline, nothing else" {
  local encode as=()
  encode=$(perl -MEncode -e 'print $INC{"Encode.pm"}') || skip "perl has no Encode here to hide"
  [ "$(id -u)" -eq 0 ] || as=(--user --map-root-user)
  mkdir "$work/empty"
  printf '. %q\n%s\n' "$lib" 'perl -MEncode -e 1 2>/dev/null && echo "Encode not hidden"
printf "a\tb \303\251 \033[31mc\n" | printable
apart_shown printf "d\033]0;e\a\342\200\256f\n"' >"$work/caller"
  unshare "${as[@]}" --mount true 2>/dev/null || skip "no mount namespace can be made here"
  run_script unshare "${as[@]}" --mount bash -c 'mount --bind "$1" "$2" && exec bash "$3"' _ \
    "$work/empty" "${encode%/*}" "$work/caller"
  status_is 0
  equal "$output" $'a\tb  [31mc\nd]0;ef'
}

none_running() { [ -z "$(left_running)" ]; }
ended() { ! kill -0 "$1" 2>/dev/null || [ "$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

@test "a KILL of the caller, which no trap sees, ends the tool too, contained or not" {
  local case pid
  for case in contained alone; do
    [ "$case" = contained ] || stand_in unshare 'exit 1'
    rm -f "$work/started"
    printf '. %q\napart bash -c %q\n' "$lib" "touch '$work/started'; exec sleep 300" >"$work/caller"
    env PATH="$stand_ins:$PATH" "${script_env[@]}" bash "$work/caller" >/dev/null 2>&1 </dev/null &
    pid=$!
    wait_until "start of the tool" test -e "$work/started"
    kill -KILL "$pid"
    wait "$pid" || true
    wait_until "end of the tool ($case)" none_running
  done
}
