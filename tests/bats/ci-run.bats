#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# .ci/run, in a fixture clone of its own with every script it calls stood in
# for by one that records its call (and, for test.sh, the umask and the mode
# of the clone it runs in), and fails with status 9 where its line matches
# the pattern FAIL_AT.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  command -v git >/dev/null || skip "git is missing (Debian package git)"
  helper_setup
  fixture=$work/project
  log=$work/log
  mkdir -p "$fixture/.ci" "$fixture/scripts" "$fixture/tests"
  cp "$project/.ci/run" "$fixture/.ci/"
  local script
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  for script in scripts/test.sh scripts/install-deps.sh scripts/debian.sh; do
    printf '%s\n' '#!/usr/bin/env bash' 'line="$(basename "$0") $*"' \
      '[ "${0##*/}" != test.sh ] || line+=" umask $(umask) in $(stat -c %a "$(dirname "$0")/../..") from $(basename "$(dirname "$(dirname "$0")")")"' \
      '[ "${0##*/}" != test.sh ] || . "'"$work"'/environment.bash"' \
      'echo "$line" >>"'"$log"'"' \
      '# shellcheck disable=SC2254' 'case "$line" in ${FAIL_AT:-}) exit 9 ;; esac' \
      '# shellcheck disable=SC2254' 'case "$line" in ${HANG_AT:-}) touch "'"$work/hanging"'"; exec sleep 120 ;; esac' \
      >"$fixture/$script"
    chmod 755 "$fixture/$script"
  done
  # What test.sh is given besides: the words say it, so that the line is
  # the same whatever the folders are called.
  # shellcheck disable=SC2016 # the stand-in expands them
  printf '%s\n' 'case "$0" in *" "*) line+=" path-with-a-space" ;; esac' \
    'case "$TMPDIR" in *" "*) line+=" TMPDIR-with-a-space-mode-$(stat -c %a "$TMPDIR")" ;; esac' \
    'line+=" CDPATH=${CDPATH-unset} POSIXLY_CORRECT=${POSIXLY_CORRECT-unset}"' \
    '[ "${SOURCE_DATE_EPOCH:-}" != "$(git -C "$(dirname "$0")" log -1 --format=%ct)" ] ||
  line+=" SOURCE_DATE_EPOCH-of-the-commit"' >"$work/environment.bash"
  git -C "$fixture" init -q
  git -C "$fixture" add -A
  # Written long before it was committed, as a rebased commit is: the time
  # is the commit's, not its author's.
  GIT_AUTHOR_DATE=@1600000000 git -C "$fixture" -c user.name=t -c user.email=t@t commit -q -m fixture
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

steps="test.sh  umask 0077 in 700 from zendrith path-with-a-space TMPDIR-with-a-space-mode-1777 CDPATH=/tmp:. POSIXLY_CORRECT=1 SOURCE_DATE_EPOCH-of-the-commit
install-deps.sh debian
debian.sh all trixie
debian.sh cross trixie arm64
debian.sh blhc trixie arm64
debian.sh tarball bookworm i386
debian.sh sbuild bookworm i386
debian.sh blhc bookworm i386
debian.sh tarball unstable
debian.sh suite trixie
debian.sh suite unstable"
# Root's subordinate ids come before the tools, and only for root.
[ "$(id -u)" -ne 0 ] || steps=$(sed '2a debian.sh ids' <<<"$steps")

@test "every step, in order: test.sh under umask 077 in a clone no one else can enter, spaced, with CDPATH, POSIXLY_CORRECT and SOURCE_DATE_EPOCH, then Debian's tools, then the suite in fresh roots of 13 and unstable; each step named, and the last line says all passed" {
  run_script bash "$fixture/.ci/run"
  status_is 0
  equal "$(cat "$log")" "$steps"
  local count
  count=$(wc -l <<<"$steps")
  said "== .ci/run step 1: CDPATH=/tmp:. POSIXLY_CORRECT=1 "
  said "== .ci/run step $count: bash scripts/debian.sh suite unstable"
  [[ ${lines[${#lines[@]} - 1]} =~ ^".ci/run: every step passed, $count steps in "[0-9]+" min "[0-9]+" s"$ ]] ||
    { echo "last line: ${lines[${#lines[@]} - 1]}"; return 1; }
  # The clone is gone.
  empty_folder "$tmp"
}

@test "a failing step stops the run there, with a nonzero status" {
  local step count=0
  while IFS= read -r step; do
    count=$((count + 1))
    rm -f "$log"
    FAIL_AT="$step" run_script bash "$fixture/.ci/run"
    status_is_not 0
    not_said "every step passed"
    equal "$(cat "$log")" "$(head -n "$count" <<<"$steps")"
    empty_folder "$tmp"
  done <<<"$steps"
}

@test "a TERM or HUP to it alone, or a Ctrl-C, during a step: the step ended with it, its status the signal's, nothing left" {
  local signal number step
  for signal in INT:130 TERM:143 HUP:129; do
    number=${signal#*:}
    signal=${signal%:*}
    for step in "test.sh*" "debian.sh all*"; do
      rm -f "$work/hanging"
      signal_when "$work/hanging" "$signal" env HANG_AT="$step" bash "$fixture/.ci/run"
      equal "SIG$signal $step $status" "SIG$signal $step $number"
      nothing_left_running
      empty_folder "$tmp"
    done
  done
}

@test "-h and --help: the opening comment, status 0, and nothing run" {
  local option
  for option in -h --help; do
    run_script --apart bash "$fixture/.ci/run" "$option"
    status_is 0
    [[ $output == "usage: .ci/run"$'\n'* ]] || { echo "$output"; return 1; }
    [ ! -e "$log" ]
    empty_folder "$tmp"
  done
}

# The fresh roots' test, .ci/fresh-root, in a clone whose path holds a
# space, as autopkgtest runs it: from the clone, with a temporary folder of
# its own. test.sh and check-static.sh are stood in for by ones that record
# their call, the environment the static checks take, and the folder they run
# in, and fail with the status that their TEST_STATUS or STATIC_STATUS names.
@test "the fresh roots' suite: test.sh --quick and the static checks, both whatever either says, in a copy, as CI runs them; its control names its test and packages" {
  local clone="$work/a clone/zendrith" scratch="$work/autopkgtest tmp" script row test_status static_status wanted
  mkdir -p "$clone/.ci" "$clone/scripts" "$scratch"
  cp -r "$project/.ci/fresh-root" "$clone/.ci/"
  # shellcheck disable=SC2016 # the stand-ins' own scripts expand them
  for script in test.sh check-static.sh; do
    printf '%s\n' '#!/usr/bin/env bash' \
      'echo "$(basename "$0") $* CI=${CI-unset} POSIXLY_CORRECT=${POSIXLY_CORRECT-unset} in $PWD time $(stat -c %Y "$0")" >>"'"$log"'"' \
      "exit \${$([ "$script" = test.sh ] && echo TEST || echo STATIC)_STATUS:-0}" >"$clone/scripts/$script"
    # The copy keeps the files' times, which a tree without git, as the
    # source package unpacks, takes its release's time from.
    touch -d @1500000000 "$clone/scripts/$script"
  done
  # test.sh's status | check-static.sh's | the suite's
  for row in "0|0|0" "8|0|8" "0|3|1" "8|3|1"; do
    IFS='|' read -r test_status static_status wanted <<<"$row"
    rm -f "$log"
    run_script env -C "$clone" AUTOPKGTEST_TMP="$scratch" TEST_STATUS="$test_status" STATIC_STATUS="$static_status" \
      bash .ci/fresh-root/suite
    equal "$row: $status" "$row: $wanted"
    equal "$(cat "$log")" "test.sh --quick CI=true POSIXLY_CORRECT=1 in $scratch/zendrith time 1500000000
check-static.sh build CI=true POSIXLY_CORRECT=1 in $scratch/zendrith time 1500000000"
  done
  # The control's test is where it says, and runs; the packages it depends
  # on are Debian's, where apt knows them here.
  local control=$project/.ci/fresh-root/control folder test package
  folder=$(sed -n 's/^Tests-Directory: *//p' "$control")
  for test in $(sed -n 's/^Tests: *//p' "$control" | tr ',' ' '); do
    [ -x "$project/${folder:-debian/tests}/$test" ] || { echo "no test ${folder:-debian/tests}/$test"; return 1; }
  done
  # Its packages come from test.sh's install-deps.sh, which as a user needs
  # a sudo that the fresh root lacks: the test runs as root.
  grep -Eq '^Restrictions:(.*[ ,])?needs-root([ ,]|$)' "$control" || { grep '^Restrictions' "$control"; return 1; }
  if command -v apt-cache >/dev/null && apt-cache show bash >/dev/null 2>&1; then
    while read -r package; do
      apt-cache show "$package" >/dev/null 2>&1 || { echo "no Debian package $package"; return 1; }
    done < <(sed -n '/^Depends:/,/^[A-Z][a-z-]*:/{s/^Depends://; /^[A-Z][a-z-]*:/d; p}' "$control" |
      tr ',' '\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//' | sed '/^$/d')
  fi
}
