#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: check-package-lists.sh BUILD_FOLDER | --root run|test [RELEASE]
# Checks that install-deps.sh's package lists hold what the build needs, so
# that a package this machine happens to have cannot hide one missing from a
# list.
#
# With BUILD_FOLDER, a configured and built CMake build folder, offline and
# in seconds: every header the compiler read under /usr, every library
# linked, the compiler, cmake and make are mapped to the Debian packages that
# hold them (dpkg -S), and each package must be among those that the list
# installs with its dependencies, as apt would, from a root of the essential
# packages and apt: the viewer's own code (the viewer, its library and the
# icon tool) against the run list, and every object of the build against the
# test list. The Debian package's build dependencies, as debian-build.sh
# writes them, are held to the same: those not marked <!nocheck> against the
# viewer's own code, all of them against every object. Skipped (status 77)
# where the build's dependency files are gone or dpkg is missing.
#
# With --root, from Debian's archive and in minutes: a fresh root of
# RELEASE (bookworm by default), the essential packages, apt, and exactly the
# packages of the run or the test list, made by mmdebstrap in its unshare
# mode; there the project is configured and built (run), or configured,
# built and its suite run less the long and the package tests (test).
# The build and the suite run as many jobs at once as CMAKE_BUILD_PARALLEL_LEVEL
# says, or as there are processors. Everything is made in a folder of TMPDIR,
# removed at the end.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
case "$#:${1:-}:${2:-}" in
  2:--root:run | 2:--root:test | 3:--root:run | 3:--root:test) ;;
  1:--*) usage_error ;;
  1:*) [ -d "$1" ] || usage_error ;;
  *) usage_error ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The packages install-deps.sh installs for a purpose, on a machine that has
# none of them: it runs with the package manager stood in for, which records
# what it is asked to install.
list_of() { # purpose
  local bin=$work/list-bin
  mkdir -p "$bin"
  # shellcheck disable=SC2016 # the stand-ins expand them
  {
    printf '#!/bin/sh\ncase "$*" in *Depends*) exec %q "$@" ;; esac\nprintf "unknown ok not-installed"\n' \
      "$(command -v dpkg-query)" >"$bin/dpkg-query"
    printf '#!/bin/sh\nprintf "%%s:\\n  Candidate: 1.0\\n" "$2"\n' >"$bin/apt-cache"
    printf '#!/bin/sh\necho "$*" >>%q\n' "$work/asked" >"$bin/apt-get"
    # A sudo that may run anything without a password, as asked with -n.
    printf '#!/bin/sh\n[ "$1" != -n ] || shift\nexec "$@"\n' >"$bin/sudo"
  }
  chmod 755 "$bin"/*
  : >"$work/asked"
  PATH=$bin:$PATH bash "$root/scripts/install-deps.sh" "$1" >/dev/null </dev/null
  sed -n 's/^install .*--no-install-recommends //p' "$work/asked" | tr ' ' '\n' | sed '/^$/d'
}

if [ "$1" = --root ]; then
  purpose=$2
  release=${3:-bookworm}
  command -v mmdebstrap >/dev/null ||
    { echo "mmdebstrap is missing: install-deps.sh roots installs it" >&2; exit 1; }
  mapfile -t packages < <(list_of "$purpose")
  echo "a fresh $release root with the $purpose list: ${packages[*]}"
  # The commit in a checkout, the tree in an unpacked release.
  if git -C "$root" rev-parse HEAD >/dev/null 2>&1; then
    git -C "$root" archive --format=tar HEAD >"$work/source.tar"
  else
    tar -C "$root" -cf "$work/source.tar" --exclude='./build*' .
  fi
  jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  [[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "CMAKE_BUILD_PARALLEL_LEVEL is $jobs, not a number" >&2; exit 2; }
  if [ "$purpose" = run ]; then
    steps="cmake -S /src -B /src/build -DCMAKE_BUILD_TYPE=Release && cmake --build /src/build -j$jobs"
  else
    steps="cmake -S /src -B /src/build -DCMAKE_BUILD_TYPE=Release -DZENDRITH_REQUIRE_TESTS=ON &&
      cmake --build /src/build -j$jobs && cd /src/build && ctest -j$jobs -LE \"long|package\" --output-on-failure"
  fi
  # shellcheck disable=SC2016 # mmdebstrap's hooks expand $1, the root
  mmdebstrap --mode=unshare --variant=apt --include="$(IFS=,; echo "${packages[*]}")" \
    --customize-hook='mkdir "$1/src" && tar -xf '"$work/source.tar"' -C "$1/src"' \
    --customize-hook='chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
      LANG=C.UTF-8 MESA_SHADER_CACHE_DISABLE=true sh -ec '"'$steps'" \
    "$release" "$work/root.tar" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 40 "$work/mmdebstrap.log"; echo "the $purpose list does not suffice in a fresh $release root"; exit 1; }
  echo "the $purpose list suffices in a fresh $release root"
  exit 0
fi

build=$(cd "$1" && pwd)
if ! command -v dpkg-query >/dev/null || ! command -v dpkg >/dev/null; then
  echo "skipped: dpkg is missing, so the files cannot be mapped to packages"
  exit 77
fi

# What each object read, as target<TAB>path: the compiler's dependency files
# (Makefiles) or ninja's record of them.
if [ -f "$build/build.ninja" ]; then
  ninja -C "$build" -t deps 2>/dev/null | awk '
    /^[^ ].*: #deps/ { target = $1; sub(/:$/, "", target); next }
    /^    / { sub(/^ +/, ""); print target "\t" $0 }'
else
  # shellcheck disable=SC2016 # awk's fields
  find "$build" -name '*.o.d' -print0 | xargs -0 -r awk '
    FNR == 1 { target = FILENAME }
    { for (i = 1; i <= NF; ++i) if ($i != "\\" && $i !~ /:$/) print target "\t" $i }'
fi >"$work/read"
[ -s "$work/read" ] ||
  { echo "skipped: $build has no record of the files its objects read; build it first"; exit 77; }
# The libraries each target links, as target<TAB>path.
find "$build" -name link.txt -path '*CMakeFiles/*' | while read -r link; do
  { tr ' ' '\n' <"$link" | grep -E '^/usr/.*\.(so|a)$' || true; } | sed "s|^|$link\t|"
done >>"$work/read"

# The viewer's own: the objects and links of these targets alone.
own='(^|/)CMakeFiles/(zendrith|zendrith_scene|embed_icons)\.dir/'
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
tools=("$compiler" "$(command -v cmake)" "$(command -v make)")

# The package of each path under /usr; a path that dpkg knows only through
# the merged /usr, or through a link, is looked up as the other.
package_of() { # path
  local path=$1 found
  for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}"; do
    found=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') && [ -n "$found" ] &&
      { echo "$found"; return; }
  done
  echo "?$path"
}

# Maps every distinct path once: path<TAB>package.
awk -F'\t' '$2 ~ /^\/usr\//' "$work/read" | cut -f2 | sort -u >"$work/paths"
printf '%s\n' "${tools[@]}" | while read -r tool; do readlink -f "$tool"; done >>"$work/paths"
sort -u -o "$work/paths" "$work/paths"
# dpkg -S in batches is fast; the paths it does not find are looked up alone.
xargs -r dpkg -S <"$work/paths" 2>/dev/null |
  awk '{ split($0, a, ": "); n = split(a[1], ps, ", "); sub(/:.*/, "", ps[1]); print a[2] "\t" ps[1] }' \
  >"$work/owners" || true
while read -r path; do
  grep -q "^$path	" "$work/owners" || printf '%s\t%s\n' "$path" "$(package_of "$path")"
done <"$work/paths" >"$work/owners-alone"
cat "$work/owners-alone" >>"$work/owners"

# The packages a list installs, with every dependency, as apt would: from a
# root of the essential packages and apt; of alternatives the first installed
# here, and for a virtual package whichever installed packages provide it.
closure() { # packages
  dpkg-query -W -f '${Package}\t${db:Status-Abbrev}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
    awk -F'\t' -v wanted="$* apt" '
      function bare(p) { sub(/^ +/, "", p); sub(/[ (:].*/, "", p); return p }
      $2 ~ /^ii/ {
        installed[$1] = 1; deps[$1] = $5
        if ($3 == "yes") start[++n] = $1
        k = split($4, provided, ",")
        for (i = 1; i <= k; ++i) providers[bare(provided[i])] = providers[bare(provided[i])] " " $1
      }
      END {
        k = split(wanted, w, " ")
        for (i = 1; i <= k; ++i) start[++n] = w[i]
        while (n > 0) {
          p = start[n--]
          if (p in seen) continue
          seen[p] = 1
          if (!(p in installed)) {
            m = split(providers[p], via, " ")
            for (i = 1; i <= m; ++i) start[++n] = via[i]
            continue
          }
          c = split(deps[p], clauses, ",")
          for (i = 1; i <= c; ++i) {
            a = split(clauses[i], alts, "|")
            chosen = ""
            for (j = 1; j <= a && chosen == ""; ++j) {
              q = bare(alts[j])
              if (q in installed || q in providers) chosen = q
            }
            if (chosen != "") start[++n] = chosen
          }
        }
        for (p in seen) if (p in installed) print p
      }' | sort -u
}

# The Debian package's build dependencies as debian-build.sh writes them,
# with build-essential, which dpkg-buildpackage takes for granted; those
# marked <!nocheck> only where the tests are built.
build_depends() { # nocheck or check
  sed -n '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/{s///;p;d};/^ /p}' "$root/scripts/debian-build.sh" |
    tr ',' '\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//; /^$/d' |
    if [ "$1" = nocheck ]; then grep -v '<!nocheck>'; else cat; fi |
    sed 's/ *<!nocheck>//; s/^debhelper-compat$/debhelper/'
  # And what build-essential itself brings, where it is not installed here
  # for its dependencies to be read (a fresh root of install-deps' packages).
  echo build-essential libc6-dev gcc g++ make dpkg-dev
}

failed=0
# The run packages, and the Debian build, build with the default compiler; a
# build with another (clang, as the sanitized build) reads that one's headers
# too, which only the test packages bring.
purposes=(run test debian-nocheck debian)
if [ "$(readlink -f "$compiler")" != "$(readlink -f /usr/bin/c++ 2>/dev/null)" ]; then
  echo "the run list and the Debian build's dependencies: not judged, as this build's compiler" \
    "is $compiler, not the default c++"
  purposes=(test)
fi
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    run | test)
      mapfile -t packages < <(list_of "$purpose")
      name="the $purpose list" verb=s
      named="$name (install-deps.sh $purpose)"
      ;;
    debian-nocheck)
      mapfile -t packages < <(build_depends nocheck)
      name="the Debian build's dependencies, less the tests'," verb=
      named="the Debian build's dependencies (debian-build.sh), less the tests',"
      ;;
    debian)
      mapfile -t packages < <(build_depends check)
      name="the Debian build's dependencies" verb=
      named="$name (debian-build.sh)"
      ;;
  esac
  closure "${packages[@]}" >"$work/closure-$purpose"
  if [ "$purpose" = run ] || [ "$purpose" = debian-nocheck ]; then
    # CMake's FindGLUT links libXi and libXmu where they are present and does
    # without them elsewhere, so that finding them here asks for nothing.
    needed=$(grep -E "$own" "$work/read" | cut -f2 | grep -Ev '/libX(i|mu)\.so$' | sort -u)
  else
    needed=$(cut -f2 "$work/read" | sort -u)
  fi
  needed+=$'\n'$(printf '%s\n' "${tools[@]}" | while read -r tool; do readlink -f "$tool"; done)
  # Each package needed, with one of the paths it was needed for.
  missing=$(grep -E "^/usr/" <<<"$needed" | LC_ALL=C sort -u | LC_ALL=C join -t $'\t' - <(LC_ALL=C sort -t $'\t' -k1,1 "$work/owners") |
    sort -t $'\t' -k2,2 -u | awk -F'\t' 'NR == FNR { have[$1] = 1; next } !($2 in have) { print $2 " (for " $1 ")" }' \
    "$work/closure-$purpose" -)
  if [ -n "$missing" ]; then
    echo "$named lack$verb, with what it installs:"
    # shellcheck disable=SC2001 # a prefix on every line
    sed 's/^/  /' <<<"$missing"
    failed=1
  else
    echo "$name hold$verb all $(grep -c '^/usr/' <<<"$needed") files that its build uses," \
      "from $(wc -l <"$work/closure-$purpose") packages with their dependencies"
  fi
done
exit "$failed"
