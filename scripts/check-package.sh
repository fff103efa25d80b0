#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: check-package.sh BUILD_FOLDER MODE [upstream|builder]
# Checks the viewer as it is installed, from a configured and built CMake
# build folder. Each installed program is run under a virtual X server for a
# few seconds. MODE is one of:
#   prefix   cmake --install into a temporary prefix, and the program run
#            from there.
#   package upstream|builder
#            the Debian package that CPack makes, twice: the same bytes both
#            times, the files it must carry, its dependencies, and lintian
#            (skipped where lintian is missing). Lintian's hardening tags
#            count only with upstream, when the build was hardened by the
#            project's own flags, not the builder's.
#   system   the Debian package installed on this machine with apt-get (as
#            root, or through sudo), then removed.
#   source   the release tarball, made under umask 022, then again under
#            umask 077 from that tarball unpacked, which has no git: the
#            same bytes both times, and members that are sorted, owned by
#            0:0, with modes 0644 and 0755 and one time.
#   without-gtest
#            the project configured as if GoogleTest were missing: one line
#            says the tests are not built and names the package, and the
#            viewer builds; with ZENDRITH_REQUIRE_TESTS=ON, configure fails
#            instead, saying why.
# Only the system test changes anything outside temporary folders. Exit
# status 77 means the check was skipped, and says why.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -ge 2 && -d $1 ]] || usage_error
case "$2:${3:-}" in
  prefix: | package:upstream | package:builder | system: | source: | without-gtest:) ;;
  *) usage_error ;;
esac

build=$(cd "$1" && pwd)
mode=$2
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=()
if [ "$mode" = system ] && [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "needs root or sudo to install the package; skipped"; exit 77; }
  sudo=(sudo -n)
fi
. "$root/scripts/xvfb.sh"
# Mesa would keep its shader cache in the user's home.
export MESA_SHADER_CACHE_DISABLE=true
work=$(mktemp -d)
viewer=
installed_by_us=
cleanup() {
  kill ${viewer:+"$viewer"} ${xvfb_pid:+"$xvfb_pid"} 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "$installed_by_us" ] && "${sudo[@]}" dpkg -r zendrith >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$mode" = source ]; then
  release=zendrith-release
  (umask 022 && bash "$root/scripts/release-tarball.sh" "$root" "$work/$release.tar.gz") >/dev/null
  mkdir "$work/unpacked" "$work/again"
  tar -xzf "$work/$release.tar.gz" -C "$work/unpacked"
  (umask 077 && bash "$work/unpacked/$release/scripts/release-tarball.sh" \
    "$work/unpacked/$release" "$work/again/$release.tar.gz") >/dev/null
  cmp "$work/$release.tar.gz" "$work/again/$release.tar.gz" ||
    { echo "the tarball made again from the unpacked tarball differs"; exit 1; }
  listing=$(tar --full-time -tvzf "$work/$release.tar.gz")
  odd=$(awk '$2 != "0/0" || ($1 != "-rw-r--r--" && $1 != "-rwxr-xr-x" && $1 != "drwxr-xr-x")' \
    <<<"$listing")
  [ -z "$odd" ] || { echo "members with another owner or mode:"; echo "$odd"; exit 1; }
  [ "$(awk '{print $4, $5}' <<<"$listing" | sort -u | wc -l)" -eq 1 ] ||
    { echo "the members do not share one time"; exit 1; }
  names=$(awk '{print $6}' <<<"$listing")
  [ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || { echo "the members are not sorted"; exit 1; }
  echo "the release tarball, $(wc -l <<<"$listing") members, is the same made again"
  exit 0
fi
if [ "$mode" = without-gtest ]; then
  said=$(cmake -S "$root" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) ||
    { echo "configure failed without GoogleTest:"; echo "$said"; exit 1; }
  lines=$(grep -c 'tests are not built (Debian package libgtest-dev' <<<"$said" || true)
  [ "$lines" -eq 1 ] || { echo "configure said $lines lines of the tests left out:"; echo "$said"; exit 1; }
  cmake --build "$work/build" --target zendrith -j"$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -n 20 "$work/build.log"; exit 1; }
  [ -x "$work/build/zendrith" ] || { echo "no viewer was built"; exit 1; }
  # Where the tests are asked for, as scripts/test.sh asks, their absence fails.
  for off in -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DBUILD_TESTING=OFF; do
    [ "$off" != -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ] || why="GoogleTest was not found"
    [ "$off" != -DBUILD_TESTING=OFF ] || why="BUILD_TESTING is off"
    if said=$(cmake -S "$root" -B "$work/required" -DZENDRITH_REQUIRE_TESTS=ON "$off" 2>&1); then
      echo "configure with $off passed, though the tests were required"; exit 1
    fi
    # CMake wraps its messages' lines.
    tr -s ' \n' '  ' <<<"$said" | grep -q "$why.*ZENDRITH_REQUIRE_TESTS asks for them" ||
      { echo "configure with $off failed without saying why:"; echo "$said"; exit 1; }
    rm -rf "$work/required"
  done
  echo "without GoogleTest: the tests left out in one line, and the viewer built;" \
    "where the tests are required, configure fails"
  exit 0
fi
[ "$mode" = package ] || start_xvfb

# Runs an installed viewer for three seconds: it must open its window, print
# its help, write nothing to standard error and still be running.
runs_for_a_while() {
  "$1" >"$work/out" 2>"$work/err" &
  viewer=$!
  local shown=yes status=running
  zendrith_window "$viewer" >/dev/null || shown=
  [ -z "$shown" ] || sleep 3
  if ! kill -0 "$viewer" 2>/dev/null; then
    status=0
    wait "$viewer" || status=$?
  fi
  if [ -z "$shown" ] || [ "$status" != running ]; then
    echo "$1 did not keep a window open (exit status: $status); its standard error:"
    cat "$work/err"
    return 1
  fi
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
  viewer=
  [ "$(head -n 1 "$work/out")" = "Arrow keys control viewpoint." ] || { echo "$1 printed no help"; return 1; }
  [ ! -s "$work/err" ] || { echo "$1 wrote to standard error:"; cat "$work/err"; return 1; }
  echo "ran $1"
}

app_id=org.example.zendrith
installed_files=(bin/zendrith share/man/man1/zendrith.1.gz
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$app_id.svg" "share/icons/hicolor/48x48/apps/$app_id.png"
  share/doc/zendrith/copyright share/doc/zendrith/changelog.gz)

# Folders 0755 and files 0644 or 0755, as ls -l shows them, whatever the
# umask they were made under; prints the others.
odd_modes() { # listing
  awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/' <<<"$1"
}

if [ "$mode" = prefix ]; then
  # Under the closest umask there is, which a careful administrator may set.
  prefix="$work/prefix"
  (umask 077 && cmake --install "$build" --prefix "$prefix" >/dev/null)
  for file in "${installed_files[@]}"; do
    [ -f "$prefix/$file" ] || { echo "cmake --install put no $file"; exit 1; }
  done
  odd=$(odd_modes "$(find "$prefix" -printf '%M %p\n')")
  [ -z "$odd" ] || { echo "installed under umask 077, with other modes:"; echo "$odd"; exit 1; }
  runs_for_a_while "$prefix/bin/zendrith"
  exit 0
fi

# The package's time stamps are the changelog's latest date, so that two
# packages of the same sources are the same bytes.
SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$root/CHANGELOG" | head -n 1)" +%s)
export SOURCE_DATE_EPOCH
make_package() { # folder, then the umask to make it under
  (umask "${2:-$(umask)}" && cd "$build" && cpack -G DEB -B "$1" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; exit 1; }
  ls "$1"/zendrith_*.deb
}
deb=$(make_package "$work/package")

if [ "$mode" = package ]; then
  again=$(make_package "$work/again")
  cmp -s "$deb" "$again" || { echo "two packages of the same build differ"; exit 1; }
  # Under umask 077 the members are the same; only the ar headers' modes of
  # the package's three parts, which dpkg does not read, follow the umask.
  closed=$(make_package "$work/closed" 077)
  for part in control.tar.gz data.tar.gz; do
    cmp -s <(ar p "$deb" "$part") <(ar p "$closed" "$part") ||
      { echo "the package made under umask 077 has another $part"; exit 1; }
  done
  contents=$(dpkg-deb -c "$deb")
  odd=$(odd_modes "$(awk '{ print $1, $6 }' <<<"$contents")")
  [ -z "$odd" ] || { echo "the package carries other modes:"; echo "$odd"; exit 1; }
  for file in "${installed_files[@]}"; do
    [[ "$contents" == *" ./usr/$file"* ]] || { echo "the package carries no /usr/$file"; exit 1; }
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "package depends on: $depends"
  for library in libglut libglu libopengl0 libglx0 libx11; do
    [[ "$depends" == *"$library"* ]] || { echo "the package does not depend on $library"; exit 1; }
  done
  if ! command -v lintian >/dev/null; then
    echo "lintian is not installed; the package was not linted"
    exit 77
  fi
  # Every error and warning fails, and so do the two hints of a package that
  # is not built to Debian's standard: hardening without -z now, and a long
  # description too short to say what the program is. Lintian's own files go
  # in the folder removed at the end.
  if ! report=$(TMPDIR="$work" lintian --fail-on none --pedantic --display-info \
    --display-experimental "$deb" 2>&1); then
    echo "lintian failed to run:"
    echo "$report"
    exit 1
  fi
  tags=$(grep -v '^running with root privileges' <<<"$report" || true)
  [ "${3:-}" = upstream ] || tags=$(grep -v ' hardening-' <<<"$tags" || true)
  echo "lintian: ${tags:-no tags}"
  if grep -E '^[EW]: |hardening-no-bindnow|extended-description-is-probably-too-short' <<<"$tags"; then
    exit 1
  fi
  exit 0
fi

if dpkg-query -W -f='${Status}' zendrith 2>/dev/null | grep -q 'install ok installed'; then
  echo "zendrith is already installed on this machine; not touching it"
  exit 1
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
installed_by_us=yes
runs_for_a_while /usr/bin/zendrith
man -l /usr/share/man/man1/zendrith.1.gz >/dev/null
