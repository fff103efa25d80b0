# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Loaded by the bats tests of the scripts a user or CI runs. Each test gets a
# private folder ($work), removed after it, that every user can pass, so that
# a script that drops to another user still reaches it; in it a TMPDIR for
# the script under test ($tmp) and a folder of stand-in programs put first on
# PATH ($stand_ins). Whatever a script starts carries a marker in its
# environment, so that a test can tell what a run left running, and the
# teardown ends it.

project=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
# Run from a git hook, the environment names the hook's repository.
# shellcheck disable=SC2046 # one variable name a line
if command -v git >/dev/null; then unset $(git rev-parse --local-env-vars); fi
export MESA_SHADER_CACHE_DISABLE=true
# shellcheck source=scripts/lib/wait-scale.sh
. "$project/scripts/lib/wait-scale.sh"

# Called from each file's setup.
helper_setup() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-script-test.XXXXXX")
  # Under umask 077 a user the script drops to must still reach the folder.
  chmod 755 "$work"
  tmp=$work/tmp
  stand_ins=$work/stand-ins
  mkdir -m 1777 "$tmp"
  mkdir -m 755 "$stand_ins"
  marker="ZENDRITH_SCRIPT_TEST=$work"
  # A newer git (unstable's) goes on maintaining a repository in the
  # background after a commit, and holds a lock file in it meanwhile: not in
  # a test's fixtures, whose files must be the commands' alone once they end.
  export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=maintenance.auto GIT_CONFIG_VALUE_0=false
  # CI=true makes the scripts treat warnings as errors: a test that wants
  # that says so itself, whether or not the suite runs in CI.
  unset CI
  # What the environment of everything a test runs holds: the marker, and a
  # POSIXLY_CORRECT that run.sh kept away from bats itself.
  script_env=("$marker")
  [ -z "${ZENDRITH_POSIXLY_CORRECT:-}" ] || script_env+=("POSIXLY_CORRECT=$ZENDRITH_POSIXLY_CORRECT")
}

# Called from each file's teardown: nothing a run started outlives its test.
helper_teardown() {
  local running
  running=$(left_running)
  # shellcheck disable=SC2086 # one process id a line, one argument each
  [ -z "$running" ] || kill -9 $running 2>/dev/null || true
  rm -rf "$work"
}

# A stand-in program: its name, then its script's body (bash).
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$stand_ins/$1"
  chmod 755 "$stand_ins/$1"
}

# A stand-in that records its name and arguments, one call a line, in the
# file given, then exits with the status given (0 by default).
recording_stand_in() { # name, log, status
  stand_in "$1" "echo \"\$(basename \"\$0\") \$*\" >>'$2'; exit ${3:-0}"
}

# A folder holding links to the named programs alone, for a PATH without
# everything else.
only_tools() { # folder, then program names
  local folder=$1 tool
  shift
  mkdir -p "$folder"
  for tool; do ln -sf "$(command -v "$tool")" "$folder/$tool"; done
}

# Runs a command as bats's run does, but with what it says in a file rather
# than a pipe, which would wait for anything it left running: in a session
# of its own, with the stand-ins first on PATH, the test's TMPDIR and the
# marker, and for two minutes at the most, so that a script that hangs fails
# its test instead of the suite's timeout (or $script_timeout seconds, where
# a test sets it), times the factor of ZENDRITH_WAIT_SCALE; a run that
# overruns ends with timeout's status 124, and the limit is said after its
# words. Sets $status, $output (both
# streams in order) and $lines. With --apart first, $output is standard
# output alone and $stderr standard error.
run_script() {
  local apart='' limit limit_said
  stderr=
  [ "$1" != --apart ] || { apart=yes; shift; }
  scaled_wait limit "${script_timeout:-120}"
  status=0
  if [ -n "$apart" ]; then
    env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" timeout "$limit" setsid "$@" \
      >"$work/stdout" 2>"$work/stderr" </dev/null || status=$?
    # shellcheck disable=SC2034 # for the test that called it
    stderr=$(cat "$work/stderr")
  else
    env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" timeout "$limit" setsid "$@" \
      >"$work/stdout" 2>&1 </dev/null || status=$?
  fi
  [ "$status" -ne 124 ] || echo "(the run was ended after $limit_said)" >>"$work/stdout"
  output=$(cat "$work/stdout")
  # shellcheck disable=SC2034 # for the test that called it
  mapfile -t lines <"$work/stdout"
}

# The processes that carry the marker, but for this shell: one grep over
# every environment, each entry of which ends in a null byte. A zombie (state
# Z) has ended, and only waits for its parent, or for init once orphaned, to
# reap it: it is not running, whether it is one when the environments are
# read or has become one by the time its state is.
left_running() {
  local environ pid environs stat
  mapfile -t environs < <(grep -lzxF "${script_env[@]}" /proc/[0-9]*/environ 2>/dev/null)
  for environ in "${environs[@]}"; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    if [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ]; then continue; fi
    # The state follows the name, which is in parentheses and may hold any.
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    stat=${stat##*) }
    [ "${stat%% *}" != Z ] || continue
    echo "$pid"
  done
  return 0
}

# Fails, naming them, if any process that a run started is still running.
nothing_left_running() {
  local running
  running=$(left_running)
  [ -z "$running" ] && return 0
  # shellcheck disable=SC2086 # one process id a line
  running=$(ps -o pid=,stat=,args= -p $running | awk '$2 !~ /^Z/') || true
  [ -z "$running" ] && return 0
  echo "left running:"
  echo "  ${running//$'\n'/$'\n'  }"
  return 1
}

# A copy of the project's release files, which is what a clone or an
# unpacked tarball holds.
copy_project() { # destination
  local files
  mkdir -p "$1"
  mapfile -t files < <(bash "$project/scripts/lib/release-files.sh" "$project")
  (cd "$project" && cp --parents -p -- "${files[@]}" "$1")
}

# A user's locale, en_US.UTF-8, whose collation sorts otherwise than bytes
# do (a before B, punctuation nearly ignored), made in $work/locales from
# Debian's locale sources: sets $user_locale and exports LOCPATH there, or
# fails where localedef or the sources (Debian package locales) are missing.
user_locale() {
  command -v localedef >/dev/null && [ -e /usr/share/i18n/locales/en_US ] || return 1
  mkdir -p "$work/locales"
  localedef -i en_US -f UTF-8 "$work/locales/en_US.UTF-8" >/dev/null 2>&1 || return 1
  export LOCPATH=$work/locales
  # shellcheck disable=SC2034 # for the test that called it
  user_locale=en_US.UTF-8
}

# Fails, showing what was said, unless the output holds the fixed text.
said() {
  [[ "$output" == *"$1"* ]] || { printf 'expected to be said: %s\nsaid:\n%s\n' "$1" "$output"; return 1; }
}
not_said() {
  [[ "$output" != *"$1"* ]] || { printf 'expected not to be said: %s\nsaid:\n%s\n' "$1" "$output"; return 1; }
}
# Fails unless the status is the one given.
status_is() {
  [ "$status" -eq "$1" ] || { printf 'status %s, expected %s; said:\n%s\n' "$status" "$1" "$output"; said_apart; return 1; }
}
status_is_not() {
  [ "$status" -ne "$1" ] || { printf 'status %s, expected another; said:\n%s\n' "$status" "$output"; said_apart; return 1; }
}
# What a run with --apart said on standard error, for a failure's message.
said_apart() {
  [ -z "${stderr:-}" ] || printf 'on standard error:\n%s\n' "$stderr"
}
# Fails unless the two are equal, showing both.
equal() { # actual, expected
  [ "$1" = "$2" ] || { printf 'expected:\n%s\nfound:\n%s\n' "$2" "$1"; return 1; }
}
# Fails, showing what is there, unless the folder is empty.
empty_folder() {
  local left
  left=$(ls -A "$1")
  [ -z "$left" ] || { printf '%s holds:\n%s\n' "$1" "$left"; return 1; }
}

# Holds, in a process that carries the marker, the abstract sockets of X
# displays that no server here has: the first three free ones below 99,
# where xvfb-run -a never looks, and 99, the usual fixed choice. They stand
# for servers of another mount namespace on the same network, as an unshare
# testbed beside this one has: their lock files and socket files are in
# another /tmp, but their abstract sockets are seen here, and a client here
# that asks for such a display reaches them.
# A display is free when it has no lock file here and its socket can be
# bound, which the holder tries itself, as other tests may start servers
# meanwhile. A server that has 99, which may end at any time, is waited for
# (a minute at the most, scaled), so that 99 stays taken throughout the
# test; its lock file alone, which a server that was killed leaves, does
# not keep it. Sets $held to their numbers, space-separated. Perl's Socket
# is in perl-base, which every Debian system has.
hold_other_displays() {
  local limit limit_said
  scaled_wait limit 60
  # shellcheck disable=SC2016 # perl expands them
  env "${script_env[@]}" LIMIT="$limit" perl -MSocket -e '
    my (@sockets, @held);
    sub hold {
      my ($n, $despite_lock) = @_;
      return 0 if -e "/tmp/.X$n-lock" && !$despite_lock;
      socket(my $s, AF_UNIX, SOCK_STREAM, 0) or die "socket: $!";
      bind($s, pack_sockaddr_un("\0/tmp/.X11-unix/X$n")) or return 0;
      listen($s, 5) or die "listen: $!";
      push @sockets, $s;
      push @held, $n;
      return 1;
    }
    for (my ($n, $count) = (0, 0); $count < 3 && $n < 99; $n++) { $count += hold($n); }
    my $until = time + $ENV{LIMIT};
    select(undef, undef, undef, 0.1) until hold(99, 1) || time >= $until;
    print "@held\n";
    close STDOUT;
    sleep 600;' >"$work/held" </dev/null &
  local holder=$!
  until [ -s "$work/held" ]; do
    kill -0 "$holder" 2>/dev/null || { echo "the sockets of other displays could not be held"; return 1; }
    sleep 0.1
  done
  # shellcheck disable=SC2034 # for the test that called it
  held=$(cat "$work/held")
}

# The two ways a user starts a command: by its absolute path, or as the
# README types it, by a relative one, here from $work under an exported
# CDPATH that also finds each folder named elsewhere, where cd would go
# instead, printing it. Sets `started` to the words that start it.
started_by() { # absolute or relative, the command's path within $work
  # shellcheck disable=SC2034 # for the test that called it
  case $1 in
    absolute) started=(bash "$work/$2") ;;
    relative)
      mkdir -p "$work/elsewhere/$(dirname -- "$2")"
      cd "$work" || return
      started=(env CDPATH="$work/elsewhere:." bash "$2")
      ;;
  esac
}

# Runs a command as a terminal's foreground job, and once the file given
# exists, signals it: INT to its whole process group, as Ctrl-C sends it
# (which reaches nothing the command runs in a session of its own), TERM or
# HUP to it alone, as kill does. Sets $status and $output as run_script does;
# a command that has not ended a minute (scaled) after the signal is killed,
# with status 124. The signals' actions are the defaults, whatever bats set.
signal_when() { # file, signal, command...
  local file=$1 signal=$2 pid deadline limit limit_said
  shift 2
  scaled_wait limit 60
  env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "${script_env[@]}" \
    setsid env --default-signal=INT,TERM,HUP "$@" >"$work/stdout" 2>&1 </dev/null &
  pid=$!
  deadline=$((SECONDS + limit))
  until [ -e "$file" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
  if [ "$signal" = INT ]; then kill -INT -- "-$pid"; else kill "-$signal" "$pid"; fi
  deadline=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  status=0
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL -- "-$pid" 2>/dev/null || true
    echo "(still running $limit_said after SIG$signal: killed)" >>"$work/stdout"
    wait "$pid" || true
    status=124
  else
    wait "$pid" || status=$?
  fi
  output=$(cat "$work/stdout")
}

# Sends TERM, then HUP, to the command given while a window lookup as slow
# as a busy machine makes it runs (a stand-in xwininfo that takes 2 s and
# finds nothing): each ends the command at once, with the signal's status,
# and leaves nothing running or in TMPDIR.
signals_while_window_waited() { # command...
  local signal number
  stand_in xwininfo "touch '$work/asked'; sleep 2; exit 1"
  for signal in TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    rm -f "$work/asked"
    signal_when "$work/asked" "$signal" "$@"
    equal "SIG$signal $status" "SIG$signal $number"
    nothing_left_running
    empty_folder "$tmp"
  done
}

# A stand-in that records in $work/probes its name, its first argument,
# whether it could open the terminal and what its input is; then runs the
# lines given, if any, and prints escape sequences on both streams.
terminal_probe() { # name, further lines of its script
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  stand_in "$1" 'tty=no
if (: </dev/tty) 2>/dev/null; then tty=yes; fi
echo "$(basename "$0") $1 tty $tty, input $(readlink /proc/$$/fd/0)" >>"'"$work/probes"'"
'"${2:-}"'
printf "out\033]0;title\007\n"
printf "err\033[2J\n" >&2'
}

# Runs a command as run_script does, but on a terminal of its own, as a
# user's command runs.
run_on_terminal() {
  command -v script >/dev/null || skip "script is missing (Debian package bsdutils)"
  local command
  printf -v command '%q ' "$@"
  run_script script -qec "$command" /dev/null
}

# Fails, showing them, if escape sequences or bells reached the terminal.
no_control_characters() {
  [[ $output != *[$'\033'$'\007']* ]] || { echo "control characters reached the terminal:"; od -c <<<"$output"; return 1; }
}
