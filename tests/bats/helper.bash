# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Loaded by the bats tests of the scripts a user or CI runs. Each test gets a
# private folder ($work, bats's own per-test folder) with a TMPDIR of its own
# for the script under test ($tmp), a folder of stand-in programs put first
# on PATH ($stand_ins), and a marker in the environment of whatever the
# script starts, so that a test can tell what a run left running and end it.

project=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)

# Called from each file's setup.
helper_setup() {
  work=$BATS_TEST_TMPDIR
  # Under umask 077 a user the script drops to must still reach the folder.
  chmod 755 "$work"
  tmp=$work/tmp
  stand_ins=$work/stand-ins
  mkdir -p "$tmp" "$stand_ins"
  marker="ZENDRITH_SCRIPT_TEST=$work"
}

# Called from each file's teardown: nothing a run started outlives its test.
helper_teardown() {
  local running
  running=$(left_running)
  [ -z "$running" ] || kill -9 $running 2>/dev/null || true
}

# A stand-in program: its name, then its script's body (bash).
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$stand_ins/$1"
  chmod 755 "$stand_ins/$1"
}

# A folder holding links to the named programs alone, for a PATH without
# everything else.
only_tools() { # folder, then program names
  local folder=$1 tool
  shift
  mkdir -p "$folder"
  for tool; do ln -sf "$(command -v "$tool")" "$folder/$tool"; done
}

# Runs a command as bats's run does, in a session of its own, with the
# stand-ins first on PATH, the test's TMPDIR and the marker, and for two
# minutes at the most, so a script that hangs fails its test instead of the
# suite's timeout.
run_script() {
  run env PATH="$stand_ins:$PATH" TMPDIR="$tmp" "$marker" timeout 120 setsid "$@" </dev/null
}

# The processes that carry the marker, but for this shell.
left_running() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != $$ ] && [ "$pid" != "$BASHPID" ] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "$marker" && echo "$pid"
  done
  return 0
}

# A copy of the project's release files, which is what a clone or an
# unpacked tarball holds.
copy_project() { # destination
  local files
  mkdir -p "$1"
  mapfile -t files < <(bash "$project/scripts/release-files.sh" "$project")
  (cd "$project" && cp --parents -p -- "${files[@]}" "$1")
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
  [ "$status" -eq "$1" ] || { printf 'status %s, expected %s; said:\n%s\n' "$status" "$1" "$output"; return 1; }
}
