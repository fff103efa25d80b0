# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that run a tool away from the caller's terminal: in
# a session and, where the kernel allows, a pid namespace with its own /proc,
# so that it cannot reach the caller's processes (their /proc/PID/fd, a
# terminal there), and its end takes all that it started.
apart_lib=${BASH_SOURCE[0]%/*}
[ "$apart_lib" != "${BASH_SOURCE[0]}" ] || apart_lib=.
# Not followed: its printf -v reads to ShellCheck as a change of any
# variable, such as $!, by a subshell that sources this file.
# shellcheck source=/dev/null
. "$apart_lib/wait-scale.sh"

# Root's subordinate ids (by name or as uid 0): "UID_START UID_COUNT GID_START GID_COUNT ", or less.
apart_root_ids() { awk -F: '/^(root|0):[0-9]+:[0-9]+$/ && !seen[FILENAME]++ { printf "%s %s ", $2, $3 }' /etc/subuid /etc/subgid 2>/dev/null; }

# Found on the first use; where none can be made, apart_uncontained says why,
# for the caller's closing lines: the tool's own words stay its own.
apart_unshare='' apart_uncontained=''
# shellcheck disable=SC2034 # apart_uncontained, read by the scripts that source this file
apart_contain() {
  [ -z "$apart_unshare" ] || return 0
  local ids contain=(--pid --fork --mount --mount-proc --kill-child --)
  apart_unshare=(unshare --user --map-current-user "${contain[@]}" setsid)
  if [ "$(id -u)" -eq 0 ]; then
    # Root's tool is root of a user namespace, with no capability over the
    # machine's (its /proc locked there, no TIOCSTI): root keeps its id, and
    # the rest, nobody too, are root's subordinate ids, mapped by newuidmap.
    # Root of a user namespace already has none, and no such ids to map.
    read -r -a ids <<<"$(apart_root_ids)0 0 0 0"
    apart_unshare=(unshare "${contain[@]}" unshare --user --map-user=0 --map-group=0 --map-users="${ids[0]},1,${ids[1]}"
      --map-groups="${ids[2]},1,${ids[3]}" --mount -- setsid)
    [ "${ids[1]}" -lt 65534 ] || [ "${ids[3]}" -lt 65534 ] || ! "${apart_unshare[@]}" true </dev/null >/dev/null 2>&1 ||
      return 0
    [[ $(cat /proc/self/uid_map) != *4294967295 ]] ||
      apart_uncontained="as root, each tool kept root's capabilities over this machine: a user namespace to take them needs root's subordinate ids (65534 at least; scripts/debian.sh ids gives them) and newuidmap (Debian package uidmap)"
    apart_unshare=(unshare "${contain[@]}" setsid)
  fi
  "${apart_unshare[@]}" true </dev/null >/dev/null 2>&1 && return 0
  apart_uncontained="no pid namespace for the tools here (unshare ${apart_unshare[*]:1:2} is refused): each ran in a session of its own alone"
  apart_unshare=(--)
}

# apart_gone SECONDS PID...: waits, SECONDS (scaled) at the most, until each
# of the shell's children PID has ended, a zombie until waited for.
apart_gone() {
  # shellcheck disable=SC2034 # scaled_wait sets limit_said
  local limit limit_said deadline pid stat
  scaled_wait limit "$1" 2>/dev/null || limit=$1
  shift
  deadline=$((SECONDS + limit))
  for pid; do
    while stat=$(cat "/proc/$pid/stat" 2>/dev/null) && stat=${stat##*) } && [ "${stat%% *}" != Z ] &&
      [ "$SECONDS" -lt "$deadline" ]; do
      sleep 0.1
    done
  done
}

apart_pid=''
apart_stop() {
  [ -n "$apart_pid" ] || return 0
  # Contained, the tool leads a session of its own within unshare's.
  local tool=''
  [ "${apart_unshare[0]}" = -- ] || read -r tool _ 2>/dev/null <"/proc/$apart_pid/task/$apart_pid/children" || true
  kill -TERM -- "-${tool:-$apart_pid}" "-$apart_pid" 2>/dev/null || true
  # The first process of a pid namespace takes only the signals it handles;
  # its KILL ends the namespace and all in it.
  apart_gone 10 "$apart_pid"
  kill -KILL -- "-$apart_pid" "$apart_pid" 2>/dev/null || true
  wait "$apart_pid" 2>/dev/null || true
  apart_pid=''
}

# close_above_2: closes every descriptor of the shell but its standard three,
# such as a terminal, a lock or a runner's pipe, for a tool it starts.
close_above_2() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || eval "exec $fd>&-"
  done
}

# apart COMMAND...: runs COMMAND apart, its input from /dev/null, and gives
# its status. While bash waits for it, INT, TERM and HUP end it, then the
# script, with 128 and the signal's number. The traps hold only while it
# waits: elsewhere bash would defer a trapped signal, as in $(...).
apart() {
  local status=0
  apart_contain
  trap 'apart_stop; apart_filters_end; exit 130' INT
  trap 'apart_stop; apart_filters_end; exit 143' TERM
  trap 'apart_stop; apart_filters_end; exit 129' HUP
  (
    close_above_2
    # A KILL of the script, which no trap sees, ends the tool too.
    exec setsid setpriv --pdeathsig KILL "${apart_unshare[@]}" "$@" </dev/null
  ) &
  apart_pid=$!
  wait "$apart_pid" || status=$?
  trap - INT TERM HUP
  apart_pid=''
  return "$status"
}

# printable: its input as it comes, in bounded chunks, decoded as UTF-8, less
# the characters a terminal obeys (C0 but tab and newline, DEL, C1) and those
# with which a line shows other text than it holds (Cf, Zl, Zp). An invalid
# byte goes; a sequence cut at a chunk's end waits for the next.
# shellcheck disable=SC2016 # for perl
printable_perl='use Encode; $| = 1; my ($in, $n) = ("", 1);
  while ($n) {
    $n = sysread(STDIN, $in, 65536, length $in) || 0;
    while (length $in) {
      my $text = Encode::decode("UTF-8", $in, Encode::FB_QUIET);
      $text =~ s/(?![\t\n])[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]//g;
      print Encode::encode("UTF-8", $text);
      last if $n && $in =~ /^[\xc2-\xf4][\x80-\xbf]{0,2}$/;
      substr($in, 0, 1, "");
    }
  }'
# Where perl lacks Encode (perl-base alone), what it keeps is printable ASCII,
# tab and newline: safe, if less.
printable_command() {
  printable_tool=(env LC_ALL=C tr -cd '\11\12\40-\176')
  ! perl -MEncode -e 1 </dev/null >/dev/null 2>&1 || printable_tool=(perl -e "$printable_perl")
}
printable() {
  local printable_tool
  printable_command
  "${printable_tool[@]}"
}

# apart_shown COMMAND...: apart, what COMMAND prints on each stream passed on
# printable; a filter that something left holds open is ended after a while.
apart_shown() {
  local status=0 out err out_pid err_pid printable_tool
  printable_command
  exec {out}> >(exec "${printable_tool[@]}")
  out_pid=$!
  exec {err}> >(exec "${printable_tool[@]}" >&2)
  err_pid=$!
  apart_filters="$out $out_pid $err $err_pid"
  apart "$@" 1>&"$out" 2>&"$err" || status=$?
  apart_filters_end
  return "$status"
}

# Closes the filters' pipes and waits for them, also when a signal ends the
# script: they end before it does.
apart_filters=''
apart_filters_end() {
  [ -n "$apart_filters" ] || return 0
  local out out_pid err err_pid
  read -r out out_pid err err_pid <<<"$apart_filters"
  apart_filters=''
  exec {out}>&- {err}>&-
  apart_gone 10 "$out_pid" "$err_pid"
  kill -KILL "$out_pid" "$err_pid" 2>/dev/null || true
  wait "$out_pid" "$err_pid" 2>/dev/null || true
}
