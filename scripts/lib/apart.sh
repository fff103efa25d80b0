# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts that run a tool away from the caller's terminal.
# A tool in a session of its own is out of reach of the terminal's Ctrl-C
# and hang-up, and bash, waiting for it, would let it run on and then carry
# on itself as if nothing had been pressed. So while it waits, INT, TERM and
# HUP end the tool that runs apart, with its whole process group, and then
# the script, with 128 and the signal's number; its EXIT trap still runs.

apart_pid=''
apart_stop() {
  [ -n "$apart_pid" ] || return 0
  kill -TERM -- "-$apart_pid" "$apart_pid" 2>/dev/null || true
  wait "$apart_pid" 2>/dev/null || true
  apart_pid=''
}

# close_above_2: closes every descriptor of the shell it runs in but its
# standard three, so that a tool started from it gets nothing else of the
# caller's: a terminal or a lock held open, a runner's pipes.
close_above_2() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    [ "$fd" -le 2 ] || eval "exec $fd>&-"
  done
}

# apart COMMAND...: runs COMMAND in a session of its own, its input from
# /dev/null, waits for it and gives its status. The signals' traps hold only
# while it waits: elsewhere bash would keep a trapped signal until the
# command it waits for ends, such as a wait for a window in $(...).
apart() {
  local status=0
  trap 'apart_stop; exit 130' INT
  trap 'apart_stop; exit 143' TERM
  trap 'apart_stop; exit 129' HUP
  (
    close_above_2
    exec setsid "$@" </dev/null
  ) &
  apart_pid=$!
  wait "$apart_pid" || status=$?
  trap - INT TERM HUP
  apart_pid=''
  return "$status"
}

# printable: its input, a line at a time as each comes, decoded as UTF-8,
# with only what a terminal shows kept: every valid character but the
# control characters (C0 but tab and newline, DEL, C1), which a terminal
# obeys; a byte that starts no valid sequence (an overlong form, a
# surrogate, a lone continuation byte) goes, and decoding goes on after it.
# shellcheck disable=SC2016 # for perl
printable() {
  perl -MEncode -pe 'BEGIN { $| = 1 } my $in = $_; $_ = "";
    while (length $in) {
      my $text = Encode::decode("UTF-8", $in, Encode::FB_QUIET);
      $text =~ s/[^\t\n\P{Cc}]//g;
      $_ .= Encode::encode("UTF-8", $text);
      substr($in, 0, 1, "") if length $in;
    }'
}

# apart_shown COMMAND...: apart, with what COMMAND prints on each stream
# passed on printable, all of it before this returns.
apart_shown() {
  local status=0 out err out_pid err_pid
  exec {out}> >(printable)
  out_pid=$!
  exec {err}> >(printable >&2)
  err_pid=$!
  apart "$@" 1>&"$out" 2>&"$err" || status=$?
  exec {out}>&- {err}>&-
  wait "$out_pid" "$err_pid" 2>/dev/null || true
  return "$status"
}
