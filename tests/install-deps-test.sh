#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh as a user meets it, with the package manager
# replaced by stand-ins on PATH: dpkg-query reports the packages named in
# MISSING as purged and every other as installed; apt-cache has no candidate
# for those in NONE; apt-get records its arguments. Nothing is installed.
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"
# A copy in the test's own folder, which the user that the no-sudo case
# drops to can read, wherever the checkout is and whatever the umask.
mkdir -m 755 "$work/scripts"
install -m 755 "$project/scripts/install-deps.sh" "$work/scripts/"
bin=$work/bin
mkdir -m 755 "$bin"
# The tools the script runs, and nothing else: no sudo among them.
for tool in bash env grep id mktemp rm sed head sleep cat dirname date; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
for package; do :; done
case "$2" in *Depends*) printf 'clang-19 (>= 1)' && exit ;; esac
case " $MISSING " in
  *" $package "*) printf 'deinstall ok config-files' ;;
  *) printf 'install ok installed' ;;
esac
EOF
cat >"$bin/apt-cache" <<'EOF'
#!/bin/sh
case " $NONE " in
  *" $2 "*) printf '%s:\n  Installed: (none)\n  Candidate: (none)\n' "$2" ;;
  *) printf '%s:\n  Installed: (none)\n  Candidate: 1.0\n' "$2" ;;
esac
EOF
# Until LOCKED_UNTIL (seconds since the epoch), another process holds the lock.
cat >"$bin/apt-get" <<EOF
#!/bin/bash
echo "\$*" >>'$work/apt-get.log'
if [ "\$(date +%s)" -lt "\${LOCKED_UNTIL:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 912 (python3)" >&2
  exit 100
fi
EOF
printf '#!/bin/sh\necho riscv64\n' >"$bin/dpkg"
chmod 755 "$bin/dpkg-query" "$bin/apt-cache" "$bin/apt-get" "$bin/dpkg"
mkdir -m 1777 "$work/tmp"

# Runs the script for a purpose (none where "-") with MISSING and NONE set;
# leaves what it said in $said (its standard output alone in $output), its
# status in $status, what apt-get was asked in $asked, and what it left in
# TMPDIR in $left.
run() { # purpose, missing, none, then the command to run it under
  local purpose=$1 missing=$2 none=$3
  shift 3
  rm -f "$work/apt-get.log"
  [ "$purpose" != - ] || purpose=
  status=0
  "$@" env -i PATH="$bin" MISSING="$missing" NONE="$none" TMPDIR="$work/tmp" \
    LOCKED_UNTIL="${LOCKED_UNTIL:-0}" bash "$work/scripts/install-deps.sh" ${purpose:+"$purpose"} \
    >"$work/out" 2>"$work/err" || status=$?
  output=$(cat "$work/out")
  said=$(cat "$work/out" "$work/err")
  asked=$(cat "$work/apt-get.log" 2>/dev/null || true)
  left=$(ls -A "$work/tmp")
}

# As an ordinary user without sudo: one line that names only the missing
# package and says to run it as root, a failing status, and no apt-get.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
run run xvfb "" "${as_user[@]}"
check "no sudo: fails" [ "$status" -ne 0 ]
check "no sudo: one line" [ "$(wc -l <<<"$said")" -eq 1 ]
check "no sudo: names the missing package alone" grep -q 'missing xvfb;' <<<"$said"
check "no sudo: says to run it as root" grep -q 'run this as root' <<<"$said"
check "no sudo: asks apt-get nothing" [ -z "$asked" ]

# As an ordinary user whose sudo needs a password, with no terminal to ask
# on: one line that says so and names the missing packages and the apt-get
# line to run as root, status 1, and no apt-get.
cat >"$bin/sudo" <<'EOF'
#!/bin/sh
echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
exit 1
EOF
chmod 755 "$bin/sudo"
run run "xvfb x11-utils" "" "${as_user[@]}" </dev/null
check "sudo without a terminal: status 1" [ "$status" -eq 1 ]
check "sudo without a terminal: one line" [ "$(wc -l <<<"$said")" -eq 1 ]
check "sudo without a terminal: says why" \
  contains "$said" 'missing xvfb x11-utils; sudo cannot ask for a password without a terminal'
check "sudo without a terminal: gives the line to run as root" \
  contains "$said" 'as root: apt-get install --no-install-recommends xvfb x11-utils)$'
check "sudo without a terminal: asks apt-get nothing" [ -z "$asked" ]

# A sudo that can run names the packages on standard output before it is
# asked for them: this one, once asked, fails.
cat >"$bin/sudo" <<'EOF'
#!/bin/sh
[ "$*" = "-n true" ] && exit 0
echo "sudo was asked: $*" >&2
exit 1
EOF
run run "xvfb x11-utils" "" "${as_user[@]}" </dev/null
check "sudo: the packages named first, alone on standard output" \
  [ "$output" = "Installing xvfb x11-utils with sudo" ]
check "sudo: then asked" contains "$said" 'sudo was asked: env DEBIAN_FRONTEND=noninteractive apt-get update'
rm "$bin/sudo"

# The rest as root, or for a user through a sudo that runs what it is given.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo -n true is install-deps' question whether sudo can run without a
  # password; the stand-in answers yes without looking for true on PATH.
  # shellcheck disable=SC2016 # the stand-in's own script expands them
  printf '#!/bin/sh\n[ "$1" != -n ] || shift\n[ "$1" != true ] || exit 0\nexec "$@"\n' >"$bin/sudo"
  chmod 755 "$bin/sudo"
fi

# An optional package the release lacks is left out and said; the others
# missing are installed in one call, after an update.
run test "valgrind clang" valgrind "${as_root[@]}"
check "optional left out: succeeds" [ "$status" -eq 0 ]
check "optional left out: says so" grep -q '^Leaving out valgrind: .* riscv64' <<<"$said"
check "optional left out: updates, then installs the rest alone" \
  [ "$asked" = "$(printf 'update -qq\ninstall -y -qq --no-install-recommends clang')" ]

# A required package the release lacks stops it, named, before any install.
run run "xvfb cmake" xvfb "${as_root[@]}"
check "required lacking: fails" [ "$status" -ne 0 ]
check "required lacking: names it" grep -q 'cannot install xvfb' <<<"$said"
check "required lacking: installs nothing" [ "$asked" = "update -qq" ]

# With no purpose, what the viewer needs to run, all missing ones in one call.
run - "xvfb x11-utils clang" "" "${as_root[@]}"
check "no purpose: installs the run packages missing, all at once" \
  [ "$asked" = "$(printf 'update -qq\ninstall -y -qq --no-install-recommends xvfb x11-utils')" ]
check "no purpose: leaves nothing in TMPDIR" [ -z "$left" ]

# A purpose it does not know: the usage, on standard error alone, status 2.
run bogus "" "" "${as_root[@]}"
check "a wrong purpose: status 2" [ "$status" -eq 2 ]
check "a wrong purpose: the usage" contains "$said" '^usage: install-deps.sh \[run|test|debian-build|bench'
check "a wrong purpose: nothing on standard output" [ -z "$output" ]

# A lock another process holds is waited for, said once, with a pause
# between tries; given up on after ten minutes, not before.
began=$(date +%s)
LOCKED_UNTIL=$((began + 3)) run run xvfb "" "${as_root[@]}"
check "a held lock: waited for, then installs" [ "$status" -eq 0 ] &&
  check "a held lock: installs once it is free" contains "$asked" 'install -y'
check "a held lock: said once, naming its holder and the ten minutes" \
  [ "$(grep -c "Waiting for the package manager's lock, held by process 912 (python3), to install packages (up to 600 s)" <<<"$said")" -eq 1 ]
check "a held lock: tried again after a pause, not at once" [ "$(wc -l <<<"$asked")" -le 5 ]

# Nothing missing: no apt-get at all.
run run "" "" "${as_root[@]}"
check "nothing missing: succeeds" [ "$status" -eq 0 ]
check "nothing missing: says nothing and asks apt-get nothing" [ -z "$said$asked" ]

end_test install-deps.sh
