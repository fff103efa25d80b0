#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps.sh as a user meets it, with the package manager
# replaced by stand-ins on PATH: dpkg-query reports the packages named in
# MISSING as purged and every other as installed; apt-cache has no candidate
# for those in NONE; apt-get records its arguments. Nothing is installed.
set -euo pipefail

project=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
bin=$work/bin
mkdir "$bin"
# The tools the script runs, and nothing else: no sudo among them.
for tool in bash env grep id mktemp rm sed head sleep cat dirname; do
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
#!/bin/sh
echo "\$*" >>'$work/apt-get.log'
EOF
printf '#!/bin/sh\necho riscv64\n' >"$bin/dpkg"
chmod 755 "$bin/dpkg-query" "$bin/apt-cache" "$bin/apt-get" "$bin/dpkg"
mkdir -m 1777 "$work/tmp"

passed=0 failed=0
check() { # what, then a test command
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    echo "  it said: $said"
    failed=$((failed + 1))
  fi
}

# Runs the script for a purpose with MISSING and NONE set; leaves what it
# said in $said, its status in $status, and what apt-get was asked in $asked.
run() { # purpose, missing, none, then the command to run it under
  local purpose=$1 missing=$2 none=$3
  shift 3
  rm -f "$work/apt-get.log"
  status=0
  said=$("$@" env -i PATH="$bin" MISSING="$missing" NONE="$none" TMPDIR="$work/tmp" \
    bash "$project/scripts/install-deps.sh" "$purpose" 2>&1) || status=$?
  asked=$(cat "$work/apt-get.log" 2>/dev/null || true)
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

# The rest as root, or for a user through a sudo that runs what it is given.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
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

# Nothing missing: no apt-get at all.
run run "" "" "${as_root[@]}"
check "nothing missing: succeeds" [ "$status" -eq 0 ]
check "nothing missing: says nothing and asks apt-get nothing" [ -z "$said$asked" ]

echo "install-deps: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
