#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh as a user meets it, with the package manager
# replaced by stand-ins on a PATH of their own: dpkg-query reports the
# packages named in MISSING as purged and every other as installed;
# dpkg-checkbuilddeps finds the build dependencies in UNMET unmet, and records
# its arguments; apt-cache has no candidate for those in NONE; apt-get
# records its arguments, and in
# its first LOCKED_CALLS calls finds the lock held by another process (a
# count, not a time, which a slow or emulated machine would outrun).
# Nothing is installed.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  # A copy in the test's own folder, which the user that the no-sudo cases
  # drop to can read, wherever the checkout is and whatever the umask.
  mkdir -m 755 "$work/scripts"
  install -m 755 "$project/scripts/install-deps.sh" "$work/scripts/"
  install -m 755 -D -t "$work/scripts/lib" "$project/scripts/lib/wait-scale.sh" "$project/scripts/lib/apart.sh"
  mkdir -m 755 "$work/debian"
  : >"$work/debian/control"
  bin=$work/bin
  mkdir -m 755 "$bin"
  # The tools the script runs, and nothing else: no sudo among them.
  local tool
  for tool in bash env grep id mktemp rm sed head sleep cat dirname date awk readlink perl; do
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
  cat >"$bin/apt-get" <<EOF
#!/bin/bash
echo "\$*" >>'$work/apt-get.log'
readlink /proc/\$\$/fd/0 >>'$work/apt-get.stdin'
# A simulation lists what would go, as apt-get -s does.
if [ "\$1" = -s ]; then
  for package in \$REMOVES; do echo "Remv \$package [1.0]"; done
  exit 0
fi
if [ -n "\$APT_SAYS" ]; then
  printf "\$APT_SAYS" >&2
  exit 100
fi
if [ "\$(grep -c . '$work/apt-get.log')" -le "\${LOCKED_CALLS:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 912 (python3)" >&2
  exit 100
fi
EOF
  cat >"$bin/dpkg-checkbuilddeps" <<EOF
#!/bin/sh
echo "\$*" >>'$work/checked.log'
[ -z "\$UNMET" ] && exit 0
echo "dpkg-checkbuilddeps: error: Unmet build dependencies: \$UNMET" >&2
exit 1
EOF
  printf '#!/bin/sh\necho riscv64\n' >"$bin/dpkg"
  chmod 755 "$bin/dpkg-query" "$bin/apt-cache" "$bin/apt-get" "$bin/dpkg" "$bin/dpkg-checkbuilddeps"
  # As an ordinary user: root drops to nobody for it.
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
}

teardown() {
  helper_teardown
}

# The cases as root, or for a user through a sudo that runs what it is
# given, and needs no password (-n).
as_root() {
  [ "$(id -u)" -eq 0 ] && return
  printf '#!/bin/sh\n[ "$*" != "-n true" ] || exit 0\nexec "$@"\n' >"$bin/sudo"
  chmod 755 "$bin/sudo"
}

# Runs the script for a purpose (none where "-") with MISSING and NONE set;
# leaves what it said in $said (its standard output alone in $output), its
# status in $status, what apt-get was asked in $asked, and what it left in
# TMPDIR in $left.
run_deps() { # purposes (- for none), missing, none, then the command to run it under
  local purposes=() missing=$2 none=$3
  [ "$1" = - ] || read -ra purposes <<<"$1"
  shift 3
  status=0
  "$@" env -i PATH="$bin" MISSING="$missing" NONE="$none" UNMET="${UNMET:-}" TMPDIR="$tmp" \
    APT_SAYS="${APT_SAYS:-}" REMOVES="${REMOVES:-}" ${ZENDRITH_ALLOW_REMOVALS:+ZENDRITH_ALLOW_REMOVALS="$ZENDRITH_ALLOW_REMOVALS"} \
    "${script_env[@]}" \
    LOCKED_CALLS="${LOCKED_CALLS:-0}" bash "$work/scripts/install-deps.sh" "${purposes[@]}" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  output=$(cat "$work/out")
  said=$(cat "$work/out" "$work/err")
  # What was installed, and apart what apt-get was asked to simulate first.
  asked=$(grep -v '^-s ' "$work/apt-get.log" 2>/dev/null || true)
  simulated=$(sed -n 's/^-s //p' "$work/apt-get.log" 2>/dev/null || true)
  checked=$(cat "$work/checked.log" 2>/dev/null || true)
  left=$(ls -A "$tmp")
}

@test "without sudo: one line that names only the missing package and says to run it as root" {
  run_deps run xvfb "" "${as_user[@]}"
  status_is_not 0
  output=$said
  equal "$(wc -l <<<"$said")" 1
  said 'missing xvfb;'
  said 'run this as root'
  equal "$asked" ""
}

@test "sudo that needs a password, no terminal: the packages and the apt-get line for root, status 1" {
  cat >"$bin/sudo" <<'EOF'
#!/bin/sh
echo "sudo: a terminal is required to read the password; either use the -S option to read from standard input or configure an askpass helper" >&2
exit 1
EOF
  chmod 755 "$bin/sudo"
  run_deps run "xvfb x11-utils" "" "${as_user[@]}"
  status_is 1
  output=$said
  equal "$(wc -l <<<"$said")" 1
  said 'missing xvfb x11-utils; sudo cannot ask for a password without a terminal'
  [[ "$said" == *'as root: apt-get install --no-install-recommends xvfb x11-utils)' ]] ||
    { echo "no apt-get line at the end: $said"; return 1; }
  equal "$asked" ""
}

@test "sudo that can run: the packages named first, alone on standard output, then sudo asked" {
  # This sudo, once asked, fails.
  cat >"$bin/sudo" <<'EOF'
#!/bin/sh
[ "$*" = "-n true" ] && exit 0
echo "sudo was asked: $*" >&2
exit 1
EOF
  chmod 755 "$bin/sudo"
  run_deps run "xvfb x11-utils" "" "${as_user[@]}"
  equal "$output" "Installing xvfb x11-utils with sudo"
  output=$said
  said 'sudo was asked: env DEBIAN_FRONTEND=noninteractive apt-get update'
}

@test "an optional package the release lacks is left out and said; the rest in one call, after an update" {
  as_root
  run_deps debian-emulated "qemu-user-static arch-test sbuild" qemu-user-static
  status_is 0
  [[ "$said" =~ (^|$'\n')"Leaving out qemu-user-static: ".*" riscv64" ]] || { echo "said: $said"; return 1; }
  equal "$asked" "$(printf 'update -qq\ninstall -y -qq --no-install-recommends sbuild arch-test')"
}

@test "apt-get reads nothing of the caller's, and what it says when it fails is shown without its control characters" {
  as_root
  echo typed >"$work/typed"
  # shellcheck disable=SC2016 # for the shell that the wrapper starts
  APT_SAYS='E: \033]0;title\007broken\033[2J\r\001 here\n' run_deps run xvfb "" \
    bash -c 'exec "$@" <"$0"' "$work/typed"
  status_is_not 0
  output=$said
  said "E: ]0;titlebroken[2J here"
  [[ $said != *[$'\001'-$'\010'$'\013'-$'\037'$'\177']* ]] || { echo "control characters in: $said" | od -c; return 1; }
  equal "$(sort -u "$work/apt-get.stdin")" /dev/null
}

@test "a required package the release lacks stops it, named, before any install" {
  as_root
  run_deps run "xvfb cmake" xvfb
  status_is_not 0
  output=$said
  said 'cannot install xvfb'
  equal "$asked" "update -qq"
}

@test "with no purpose: what the viewer needs to run, all the missing ones in one call; then the build's, without the tests'" {
  as_root
  UNMET="cmake, libpng-dev" run_deps - "xvfb x11-utils clang" ""
  equal "$asked" "$(printf '%s\n' 'update -qq' 'install -y -qq --no-install-recommends xvfb x11-utils' \
    "build-dep -y -qq --no-install-recommends -P nocheck $work")"
  equal "$checked" "-P nocheck $work/debian/control"
  said "Installing the build's dependencies cmake, libpng-dev"
  equal "$left" ""
}

@test "test: the build's dependencies whole, with the tests', named first; a user without sudo is given the build-dep line" {
  as_root
  UNMET="bats" run_deps test "" ""
  status_is 0
  equal "$checked" "$work/debian/control"
  equal "$asked" "$(printf '%s\n' 'update -qq' "build-dep -y -qq --no-install-recommends $work")"
  rm -f "$bin/sudo" "$work/apt-get.log" "$work/checked.log"
  UNMET="bats, git" run_deps test "" "" "${as_user[@]}"
  status_is 1
  output=$said
  said "missing bats, git; there is no sudo here"
  said "as root: apt-get build-dep -y --no-install-recommends $work)"
  equal "$asked" ""
}

@test "a purpose it does not know, or more than one: the usage, on standard error alone, status 2" {
  as_root
  local purposes
  for purposes in bogus "run test"; do
    run_deps "$purposes" "" ""
    status_is 2
    [[ "$said" == "usage: install-deps.sh [run|test|bench|pictures|debian|debian-emulated]"* ]] || { echo "said: $said"; return 1; }
    equal "$output" ""
    equal "$asked" ""
  done
}

@test "a lock another process holds: waited for, said once, tried again after a pause" {
  as_root
  LOCKED_CALLS=2 run_deps run xvfb ""
  status_is 0
  [[ "$asked" == *"install -y"* ]] || { echo "asked: $asked"; return 1; }
  # Naming its holder and the ten minutes.
  equal "$(grep -c "Waiting for the package manager's lock, held by process 912 (python3), to install packages for up to 600 s (600 s times ZENDRITH_WAIT_SCALE 1)" <<<"$said")" 1
  [ "$(wc -l <<<"$asked")" -le 5 ] || { echo "asked at once: $asked"; return 1; }
}

@test "nothing missing: says so, and asks apt-get nothing" {
  as_root
  run_deps run "" ""
  status_is 0
  equal "$said" "Nothing to install: what run needs is here"
  equal "$asked$simulated" ""
}

# A branch's Build-Conflicts, or a package's Conflicts, make apt remove
# packages of the machine's; and the list is the branch's text.
@test "what apt-get would remove is named from a simulation first, and nothing installed unless allowed; the lists printable" {
  as_root
  UNMET='cmake (>= 3.16) bats | bats-core:native, libfoo-dev [amd64] <!nocheck>' REMOVES=$'sudo tmux\e]0;t\a' run_deps test "" ""
  status_is 1
  equal "$simulated" "build-dep -y -qq --no-install-recommends $work"
  equal "$asked" "update -qq"
  output=$said
  said "install-deps.sh: apt-get build-dep would remove sudo tmux]0;t"
  said "ZENDRITH_ALLOW_REMOVALS=yes lets it remove them"
  said "Installing the build's dependencies cmake (>= 3.16) bats | bats-core:native, libfoo-dev [amd64] <!nocheck>"
  no_control_characters
  : >"$work/apt-get.log"
  REMOVES="sudo" run_deps run xvfb ""
  status_is 1
  equal "$asked" "update -qq"
  : >"$work/apt-get.log"
  ZENDRITH_ALLOW_REMOVALS=yes REMOVES="sudo" run_deps run xvfb ""
  status_is 0
  equal "$asked" "$(printf 'update -qq\ninstall -y -qq --no-install-recommends xvfb')"
  not_said "Nothing to install"
}

@test "started by a relative path from a folder with spaces, under an exported CDPATH: reads its own debian/control" {
  as_root
  local spaced="$work/a checkout"
  mkdir -p "$spaced/scripts/lib" "$spaced/debian" "$work/decoy/scripts"
  : >"$spaced/debian/control"
  cp "$work/scripts/install-deps.sh" "$spaced/scripts/"
  cp "$work/scripts/lib/wait-scale.sh" "$work/scripts/lib/apart.sh" "$spaced/scripts/lib/"
  (cd "$spaced" && env -i PATH="$bin" CDPATH="$work/decoy" MISSING="" NONE="" UNMET="" TMPDIR="$tmp" \
    bash scripts/install-deps.sh run >"$work/out" 2>&1) || { cat "$work/out"; return 1; }
  equal "$(cat "$work/checked.log")" "-P nocheck $spaced/debian/control"
}

@test "no debian/control, as in the release tarball: says where the list is, status 1, after its own packages" {
  as_root
  rm "$work/debian/control"
  run_deps run xvfb ""
  status_is 1
  output=$said
  said "$work/debian/control is missing"
  equal "$asked" "$(printf 'update -qq\ninstall -y -qq --no-install-recommends xvfb')"
}

@test "a build dependency that is no plain Debian package name: refused, named printable, before apt-get is asked anything" {
  as_root
  local unmet
  for unmet in $'cmake\e]52;c;aGk=\a, bats' 'bats, Cmake' 'git | a;b (>= 1)' 'bats (>= 1) -o=APT::x=y'; do
    : >"$work/apt-get.log"
    UNMET=$unmet run_deps test "" ""
    status_is 1
    equal "$asked" ""
    equal "$simulated" ""
    output=$said
    said "which are no Debian package names: nothing installed"
    not_said "Installing"
    no_control_characters
  done
  said '"-o=APT::x=y"'
}
