# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the tests of the scripts a user runs: a private folder in
# TMPDIR, removed at the end, a folder of stand-in programs, and checks that
# count what passed and failed and say why.

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-script-test.XXXXXX")
chmod 755 "$work"
cleanups=()
finish_test() {
  local cleanup
  for cleanup in "${cleanups[@]}"; do eval "$cleanup" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish_test EXIT
stand_ins=$work/stand-ins
mkdir "$stand_ins"

# A folder on PATH holding links to the named programs alone.
only_tools() { # folder, then program names
  local folder=$1 tool
  shift
  mkdir -p "$folder"
  for tool; do ln -sf "$(command -v "$tool")" "$folder/$tool"; done
}

# A stand-in program: its name, then its script's body.
stand_in() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$stand_ins/$1"
  chmod 755 "$stand_ins/$1"
}

passed=0 failed=0
said=
# check what test-command...: counts it, and on failure shows what was said.
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    # shellcheck disable=SC2001 # a prefix on every line
    [ -z "$said" ] || sed 's/^/  said: /' <<<"$said"
    failed=$((failed + 1))
  fi
}

contains() { grep -q -- "$2" <<<"$1"; }
lacks() { ! contains "$@"; }

end_test() { # name
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
