#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: check-package.sh BUILD_FOLDER MODE
# Checks what a user's own build makes, from a configured and built CMake
# build folder: what Debian's tools check in the Debian package (lintian,
# piuparts, blhc, reprotest) they do not see. MODE is one of:
#   prefix   cmake --install into a temporary prefix under umask 077: every
#            file there with open modes, the manual page and the metainfo of
#            the CHANGELOG's latest version and day, and the program run from
#            there under a virtual X server for a few seconds.
#   hardening
#            the viewer of a Release build with the project's own flags, not
#            the builder's: its hardening read back from it (PIE, RELRO,
#            immediate binding, stack protector, fortified calls), and the
#            compile commands checked for fortification at level 3, and for
#            stack clash and control flow protection where the compiler has
#            them. Skipped, saying why, for any other build.
#   source   the release tarball, made by the build's package_source target
#            under umask 022 as zendrith-VERSION.tar.gz, VERSION the
#            CHANGELOG's latest, then again under umask 077 from that tarball
#            unpacked, which has no git: the same bytes both times, and
#            members that are sorted, all under zendrith-VERSION/, owned by
#            0:0, with modes 0644 and 0755 and one time, and no debian/.
#   without-gtest
#            the project configured as if GoogleTest were missing: one line
#            says the tests are not built and names the package, and the
#            default build makes all that its install puts, as a user's
#            build without the tests does; with ZENDRITH_REQUIRE_TESTS=ON,
#            configure fails instead, saying why.
# Nothing changes outside temporary folders. Exit status 77 means the check
# was skipped, and says why.
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac
[[ $# -eq 2 && -d $1 ]] || usage_error
case "$2" in
  prefix | hardening | source | without-gtest) ;;
  *) usage_error ;;
esac

build=$(CDPATH='' cd -- "$1" && pwd)
mode=$2
root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
. "$root/scripts/lib/xvfb.sh"
# Mesa would keep its shader cache in the user's home.
export MESA_SHADER_CACHE_DISABLE=true
work=$(mktemp -d)
viewer=
cleanup() {
  kill ${viewer:+"$viewer"} 2>/dev/null || true; stop_xvfb
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The release's version, as its latest CHANGELOG entry names it.
version=$(sed -n '1s/^zendrith (\([^)]*\)).*/\1/p' "$root/CHANGELOG")
[ -n "$version" ] || { echo "the CHANGELOG's first line names no version of zendrith"; exit 1; }
if [ "$mode" = source ]; then
  release=zendrith-$version
  # Made where the build makes it; a tarball already there is the same bytes
  # made again, and one made here alone is not left behind.
  made=$build/$release.tar.gz
  [ ! -e "$made" ] || kept=yes
  (umask 022 && cmake --build "$build" --target package_source) >"$work/package_source.log" 2>&1 ||
    { cat "$work/package_source.log"; exit 1; }
  [ -f "$made" ] || { echo "the package_source target made no $release.tar.gz:"; ls "$build"; exit 1; }
  cp "$made" "$work/$release.tar.gz"
  [ -n "${kept:-}" ] || rm -f "$made"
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
  outside=$(grep -v "^$release/" <<<"$names" || true)
  [ -z "$outside" ] || { echo "members outside $release/:"; echo "$outside"; exit 1; }
  ! grep -q "^$release/debian/" <<<"$names" || { echo "the tarball carries debian/"; exit 1; }
  echo "the release tarball, $(wc -l <<<"$listing") members, is the same made again"
  exit 0
fi
if [ "$mode" = without-gtest ]; then
  said=$(cmake -S "$root" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1) ||
    { echo "configure failed without GoogleTest:"; echo "$said"; exit 1; }
  lines=$(grep -c 'tests are not built (Debian package libgtest-dev' <<<"$said" || true)
  [ "$lines" -eq 1 ] || { echo "configure said $lines lines of the tests left out:"; echo "$said"; exit 1; }
  cmake --build "$work/build" -j"$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -n 20 "$work/build.log"; exit 1; }
  [ -x "$work/build/zendrith" ] || { echo "no viewer was built"; exit 1; }
  DESTDIR=$work/staged cmake --install "$work/build" --prefix /usr >"$work/install.log" 2>&1 ||
    { echo "the default build left out what its install puts:"; tail -n 5 "$work/install.log"; exit 1; }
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
  echo "without GoogleTest: the tests left out in one line, and the viewer and all its install puts built;" \
    "where the tests are required, configure fails"
  exit 0
fi
[ "$mode" = hardening ] || start_xvfb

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
  share/doc/zendrith/LICENSE share/doc/zendrith/changelog.gz)

# Folders 0755 and files 0644 or 0755, as ls -l shows them, whatever the
# umask they were made under; prints the others.
odd_modes() { # listing
  awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x|lrwxrwxrwx)$/' <<<"$1"
}


# What a Release build of the project's own flags promises, read back as
# lintian and hardening-check read it from a viewer; fortification
# at level 3 leaves no mark there that level 2 would not, so the compile
# commands are read for it.
hardened() { # the viewer
  local elf=$1 dynamic symbols commands command missing flag
  readelf -hW "$elf" | grep -q 'Type: *DYN' ||
    { echo "the viewer is not position-independent (no PIE)"; exit 1; }
  dynamic=$(readelf -dW "$elf")
  grep -Eq '\(FLAGS_1\).* PIE' <<<"$dynamic" ||
    { echo "the viewer is not marked PIE"; exit 1; }
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" ||
    { echo "the viewer binds lazily (no -z now)"; exit 1; }
  readelf -lW "$elf" | grep -q GNU_RELRO ||
    { echo "the viewer has no read-only relocations (no -z relro)"; exit 1; }
  symbols=$(readelf --dyn-syms -W "$elf" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  grep -qx __stack_chk_fail <<<"$symbols" ||
    { echo "the viewer has no stack protector"; exit 1; }
  grep -Eqx '__[a-z0-9_]+_chk|__open(at)?(64)?_2' <<<"$symbols" ||
    { echo "the viewer calls no fortified function"; exit 1; }
  # Every object of the viewer's own code, compiled as hardened.
  commands=$(grep -E '"command": .* -o CMakeFiles/zendrith(_scene)?\.dir/' \
    "$build/compile_commands.json" || true)
  [ "$(wc -l <<<"$commands")" -ge 6 ] ||
    { echo "the compile commands of the viewer are not in $build/compile_commands.json"; exit 1; }
  while read -r command; do
    missing=
    for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=3 -fstack-clash-protection -fcf-protection \
      -mbranch-protection=standard; do
      [ "$flag" != -D_FORTIFY_SOURCE=3 ] ||
        ! grep -q '^ZENDRITH_TOOLCHAIN_FORTIFIES_AT_3:INTERNAL=1$' "$build/CMakeCache.txt" ||
        continue
      # The protections only where the compiler has them for this machine, as
      # the configure found them (ZENDRITH_ACCEPTS, then the flag's letters).
      [[ $flag != -f*-protection && $flag != -mbranch-protection=* ]] ||
        grep -q "^ZENDRITH_ACCEPTS${flag//[-=]/_}:INTERNAL=1\$" "$build/CMakeCache.txt" ||
        continue
      [[ " $command " == *" $flag "* ]] || missing+=" $flag"
    done
    [[ " $command " =~ \ -O[23]\  ]] || missing+=" -O2 or -O3"
    [[ " $command " =~ \ -fPI[CE]\  ]] || missing+=" -fPIE or -fPIC"
    [[ " $command " != *" -D_FORTIFY_SOURCE="[0-2]" "* ]] || missing+=" no lower fortification"
    [ -z "$missing" ] || { echo "compiled without$missing: $command"; exit 1; }
  done <<<"$commands"
  echo "the viewer: PIE, RELRO, bound now, stack protector, fortified calls;" \
    "$(wc -l <<<"$commands") objects compiled at fortification level 3, with stack clash protection" \
    "and control flow protection where the compiler has them"
}

if [ "$mode" = hardening ]; then
  # A distribution's build brings flags of its own, which blhc judges.
  grep -q '^ZENDRITH_HARDENED:INTERNAL=ON$' "$build/CMakeCache.txt" ||
    { echo "not a Release build with the project's own flags; skipped"; exit 77; }
  hardened "$build/zendrith"
  exit 0
fi

# The release's day, the CHANGELOG's latest entry's.
day=$(sed -n 's/^ -- .*>  [A-Z][a-z]*, \([0-9]* [A-Z][a-z]* [0-9]*\) .*/\1/p' "$root/CHANGELOG" | sed -n 1p)
day=$(LC_ALL=C date -d "$day" +%F)
# Under the closest umask there is, which a careful administrator may set.
prefix="$work/prefix"
(umask 077 && cmake --install "$build" --prefix "$prefix" >/dev/null)
for file in "${installed_files[@]}"; do
  [ -f "$prefix/$file" ] || { echo "cmake --install put no $file"; exit 1; }
done
odd=$(odd_modes "$(find "$prefix" -printf '%M %p\n')")
[ -z "$odd" ] || { echo "installed under umask 077, with other modes:"; echo "$odd"; exit 1; }
heading=$(gzip -dc "$prefix/share/man/man1/zendrith.1.gz" | sed -n 's/^\.TH //p')
[ "$heading" = "ZENDRITH 1 \"$day\" \"Zendrith $version\" \"User Commands\"" ] ||
  { echo "the manual page's heading is $heading, not of version $version of $day"; exit 1; }
release=$(grep -o '<release [^>]*>' "$prefix/share/metainfo/$app_id.metainfo.xml" || true)
[ "$release" = "<release version=\"$version\" date=\"$day\"/>" ] ||
  { echo "the metainfo's release is $release, not version $version of $day"; exit 1; }
runs_for_a_while "$prefix/bin/zendrith"
