#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/check-package.sh's own checks fail where they should: an install,
# stood in for, that leaves the installer's umask on what it makes or dates
# the manual page wrongly; and viewers, really compiled, that each lack one
# piece of the hardening, or whose compile commands lack one of its flags;
# a configure without GoogleTest, stood in for, that does not say once that
# the tests are left out; and arguments it does not take. Nothing it made is
# left in TMPDIR.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  build=$work/build
  mkdir -p "$build"
}

teardown() {
  helper_teardown
}

# An install of every file the check looks for, with the modes the umask
# gives, the manual page's heading being HEADING (DAY the CHANGELOG's day)
# and the metainfo's release the CHANGELOG's.
install_stand_in() { # heading
  local version day
  version=$(sed -n '1s/^zendrith (\([^)]*\)).*/\1/p' "$project/CHANGELOG")
  day=$(sed -n 's/^ -- .*>  [A-Z][a-z]*, \([0-9]* [A-Z][a-z]* [0-9]*\) .*/\1/p' "$project/CHANGELOG" |
    sed -n 1p)
  day=$(LC_ALL=C date -d "$day" +%F)
  printf '.TH %s\n' "${1//DAY/$day}" | gzip -n >"$work/zendrith.1.gz"
  printf '<release version="%s" date="%s"/>\n' "$version" "$day" >"$work/metainfo.xml"
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in cmake 'prefix=$4
for file in bin/zendrith share/man/man1/zendrith.1.gz share/applications/org.example.zendrith.desktop \
  share/metainfo/org.example.zendrith.metainfo.xml share/icons/hicolor/scalable/apps/org.example.zendrith.svg \
  share/icons/hicolor/48x48/apps/org.example.zendrith.png share/doc/zendrith/LICENSE share/doc/zendrith/changelog.gz; do
  mkdir -p "$(dirname "$prefix/$file")"; : >"$prefix/$file"
done
cp "'"$work"'/zendrith.1.gz" "$prefix/share/man/man1/zendrith.1.gz"
cp "'"$work"'/metainfo.xml" "$prefix/share/metainfo/org.example.zendrith.metainfo.xml"
printf "#!/bin/sh\necho Arrow keys control viewpoint.\nexec sleep 30\n" >"$prefix/bin/zendrith"
chmod u+x "$prefix/bin/zendrith"
[ -z "${LEAVE_OUT:-}" ] || rm "$prefix/$LEAVE_OUT"'
  # shellcheck disable=SC2016
  stand_in Xvfb 'echo 99; exec sleep 30'
  stand_in xwininfo 'echo "xwininfo: Window id: 0x400007 \"Zendrith\""'
}

@test "prefix: an install that leaves the umask on its files fails it, naming them" {
  install_stand_in 'ZENDRITH 1 "DAY" "Zendrith 0.1.0" "User Commands"'
  run_script bash "$project/scripts/check-package.sh" "$build" prefix
  status_is 1
  equal "${lines[0]}" "installed under umask 077, with other modes:"
  said "-rw------- "
  said "drwx------ "
  not_said "ran "
  # Its install, and the server it started, went with it.
  empty_folder "$tmp"
  # Each file the install must put, left out, fails it, named.
  local file
  for file in bin/zendrith share/man/man1/zendrith.1.gz share/applications/org.example.zendrith.desktop \
    share/metainfo/org.example.zendrith.metainfo.xml share/icons/hicolor/scalable/apps/org.example.zendrith.svg \
    share/icons/hicolor/48x48/apps/org.example.zendrith.png share/doc/zendrith/LICENSE share/doc/zendrith/changelog.gz; do
    LEAVE_OUT=$file run_script bash "$project/scripts/check-package.sh" "$build" prefix
    [ "$status" -eq 1 ] && equal "${lines[0]}" "cmake --install put no $file" ||
      { echo "without $file: status $status, said: $output"; return 1; }
  done
  empty_folder "$tmp"
  nothing_left_running
}

@test "prefix: a manual page of another day fails it, naming its heading" {
  install_stand_in 'ZENDRITH 1 "2001-01-01" "Zendrith 0.1.0" "User Commands"'
  # This install opens what it makes, so that the day is what is judged.
  # shellcheck disable=SC2016 # the stand-in expands it
  printf 'chmod -R u=rwX,go=rX "$prefix"\n' >>"$stand_ins/cmake"
  run_script bash "$project/scripts/check-package.sh" "$build" prefix
  status_is 1
  said 'the manual page'"'"'s heading is ZENDRITH 1 "2001-01-01"'
  not_said "ran "
  empty_folder "$tmp"
  nothing_left_running
}

@test "prefix: a viewer that ends soon after its window shows fails it, one that keeps running passes" {
  local row body status_wanted expected
  # The installed viewer's script after its help | the status | what the check says.
  # The viewer runs with Mesa's shader cache off, whatever the caller says.
  for row in "sleep 1|1|did not keep a window open (exit status: 0)" \
    "echo \\\$MESA_SHADER_CACHE_DISABLE >'$work/mesa'; exec sleep 30|0|ran $tmp/"; do
    IFS='|' read -r body status_wanted expected <<<"$row"
    install_stand_in 'ZENDRITH 1 "DAY" "Zendrith 0.1.0" "User Commands"'
    # shellcheck disable=SC2016 # the stand-in expands it
    printf 'chmod -R u=rwX,go=rX "$prefix"\nprintf "#!/bin/sh\\necho Arrow keys control viewpoint.\\n%s\\n" >"$prefix/bin/zendrith"\n' \
      "$body" >>"$stand_ins/cmake"
    run_script env MESA_SHADER_CACHE_DISABLE=false bash "$project/scripts/check-package.sh" "$build" prefix
    [ "$status" -eq "$status_wanted" ] && [[ $output == *"$expected"* ]] ||
      { echo "with $body: status $status, said: $output"; return 1; }
    empty_folder "$tmp"
    nothing_left_running
  done
  equal "$(cat "$work/mesa")" true
}

@test "arguments that are not a build folder and one mode: the usage, status 2, nothing made" {
  local args
  for args in "" "BUILD" "BUILD prefix extra" "BUILD bogus" "MISSING prefix"; do
    args=${args//BUILD/$build}
    # shellcheck disable=SC2086 # the arguments, as words
    run_script --apart bash "$project/scripts/check-package.sh" ${args//MISSING/$work/missing}
    status_is 2
    equal "$stderr" "usage: check-package.sh BUILD_FOLDER MODE"
    empty_folder "$tmp"
  done
}

# A viewer compiled from a small source that calls a fortified function and
# has a buffer on its stack, with the flags given; its compile command
# recorded as the build's own would be, six times over, with COMMAND_FLAGS.
hardening_build() { # link flags, command flags
  command -v g++ >/dev/null || skip "g++ is missing (Debian package g++)"
  command -v readelf >/dev/null || skip "readelf is missing (Debian package binutils)"
  # Where the flags define ODD, the viewer calls a function of a library
  # of its own whose name begins as the stack protector's does.
  cat >"$work/viewer.cpp" <<'EOF'
#include <cstdio>
#include <cstring>
#ifdef ODD
extern "C" void __stack_chk_fail_soon();
#endif
int main(int argc, char** argv) {
  char name[64];
  std::strcpy(name, argv[0]);
  std::printf("%s %d\n", name, argc);
#ifdef ODD
  if (argc > 99) __stack_chk_fail_soon();
#endif
  return 0;
}
EOF
  local libraries=()
  if [[ " $1 " == *" -DODD "* ]]; then
    echo 'extern "C" void __stack_chk_fail_soon() {}' >"$work/odd.cpp"
    g++ -shared -fPIC -fno-stack-protector -o "$work/libodd.so" "$work/odd.cpp"
    libraries=(-L"$work" -lodd)
  fi
  # shellcheck disable=SC2086 # flags, split
  g++ -O2 -D_FORTIFY_SOURCE=3 $1 -o "$build/zendrith" "$work/viewer.cpp" "${libraries[@]}"
  # Six commands, or none where COMMAND_FLAGS is NONE.
  local i
  {
    echo '['
    for i in 1 2 3 4 5 6; do
      [ "$2" = NONE ] ||
        printf '{ "command": "/usr/bin/c++ %s -o CMakeFiles/zendrith_scene.dir/shell/f%s.cpp.o" },\n' "$2" "$i"
    done
    echo ']'
  } >"$build/compile_commands.json"
  # The protections this compiler has, as the configure notes them; arm64's
  # it has not.
  printf '%s\n' ZENDRITH_HARDENED:INTERNAL=ON ZENDRITH_ACCEPTS_fstack_clash_protection:INTERNAL=1 \
    ZENDRITH_ACCEPTS_fcf_protection:INTERNAL=1 ZENDRITH_ACCEPTS_mbranch_protection_standard:INTERNAL= \
    >"$build/CMakeCache.txt"
}

@test "hardening: each piece a viewer lacks, or a compile command, or the commands themselves, fails it, naming that piece" {
  # shellcheck disable=SC2054 # the linker's options hold commas
  local good=(-fstack-protector-strong -fPIE -pie -Wl,-z,relro -Wl,-z,now)
  local flags="-O2 -fPIE -fstack-protector-strong -D_FORTIFY_SOURCE=3 -fstack-clash-protection -fcf-protection"
  local row link command expected
  # Link flags | command flags | what it says
  for row in \
    "-fstack-protector-strong -no-pie -Wl,-z,relro -Wl,-z,now|$flags|not position-independent" \
    "-fstack-protector-strong -fPIE -pie -Wl,-z,relro -Wl,-z,lazy|$flags|binds lazily" \
    "-fstack-protector-strong -fPIE -pie -Wl,-z,norelro -Wl,-z,now|$flags|no read-only relocations" \
    "-fno-stack-protector -fPIE -pie -Wl,-z,relro -Wl,-z,now|$flags|no stack protector" \
    "-fno-stack-protector -DODD -fPIE -pie -Wl,-z,relro -Wl,-z,now|$flags|no stack protector" \
    "${good[*]}|${flags/ -fstack-clash-protection/}|compiled without -fstack-clash-protection" \
    "${good[*]}|${flags/ -fcf-protection/}|compiled without -fcf-protection:" \
    "${good[*]}|NONE|the compile commands of the viewer are not in $build/compile_commands.json" \
    "${good[*]}|${flags/-D_FORTIFY_SOURCE=3/-D_FORTIFY_SOURCE=2}|compiled without -D_FORTIFY_SOURCE=3 no lower fortification" \
    "${good[*]}|${flags/-O2/-O0}|compiled without -O2 or -O3" \
    "${good[*]}|${flags/ -fstack-protector-strong/}|compiled without -fstack-protector-strong:" \
    "${good[*]}|${flags/-fPIE/-fno-pie}|compiled without -fPIE or -fPIC:" \
    "-U_FORTIFY_SOURCE ${good[*]}|$flags|calls no fortified function"; do
    IFS='|' read -r link command expected <<<"$row"
    hardening_build "$link" "$command"
    run_script bash "$project/scripts/check-package.sh" "$build" hardening
    [ "$status" -eq 1 ] && [[ "$output" == *"$expected"* ]] ||
      { echo "with $link / $command: status $status, said: $output"; return 1; }
  done
  # All of it: passes, and says so.
  hardening_build "${good[*]}" "$flags"
  run_script bash "$project/scripts/check-package.sh" "$build" hardening
  status_is 0
  said "with stack clash protection"
  # So does a viewer marked bound now in FLAGS_1 alone, as some linkers mark it.
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in readelf "$(command -v readelf)"' "$@" | grep -v "(FLAGS) "'
  run_script bash "$project/scripts/check-package.sh" "$build" hardening
  status_is 0
  said "bound now"
}

# A release tarball, zendrith-VERSION/ with a script, a README and SUBDIRS,
# made by GNU tar with TAR_OPTIONS, its members in the order given (sorted
# unless a case gives another); the package_source target, stood in for,
# puts it where the build makes it, and its own release-tarball.sh makes the
# same bytes again unless a case says AGAIN: other.
source_fixture() { # tar options, member order (sorted or reversed), again (same or other), more members
  local version release tree=$work/tree members
  version=$(sed -n '1s/^zendrith (\([^)]*\)).*/\1/p' "$project/CHANGELOG")
  release=zendrith-$version
  rm -rf "$tree" "$work/fixture.tar.gz"
  mkdir -p "$tree/$release/scripts" "$tree/$release/debian" "$tree/copy/$release"
  # shellcheck disable=SC2016 # the fixture's script expands it
  if [ "$3" = same ]; then
    printf 'cp %q "$2"\n' "$work/fixture.tar.gz" >"$tree/$release/scripts/release-tarball.sh"
  else
    # shellcheck disable=SC2016 # the fixture's script expands it
    printf 'echo other >"$2"\n' >"$tree/$release/scripts/release-tarball.sh"
  fi
  echo readme >"$tree/$release/README"
  # Before README in a user's locale, after it in bytes' order.
  echo a >"$tree/$release/a"
  : >"$tree/$release/debian/control"
  : >"$tree/other"
  chmod -R u=rwX,go=rX "$tree"
  # shellcheck disable=SC2206 # the further members, as words
  members=("$release/" "$release/README" "$release/scripts/" "$release/scripts/release-tarball.sh" ${4:-})
  if [ "$2" = sorted ]; then
    mapfile -t members < <(printf '%s\n' "${members[@]}" | LC_ALL=C sort)
  else
    members=("$release/" "$release/scripts/" "$release/scripts/release-tarball.sh" "$release/README")
  fi
  # shellcheck disable=SC2086 # the options, as words
  tar -C "$tree" --no-recursion --format=gnu --mtime=@1000000000 --owner=0 --group=0 --numeric-owner $1 \
    -czf "$work/fixture.tar.gz" "${members[@]}"
  stand_in cmake "umask >$(printf %q "$work/umask"); cp $(printf %q "$work/fixture.tar.gz") $(printf %q "$build/$release.tar.gz")"
}

@test "source: a tarball of another owner, mode or time, unsorted, spilling, with debian/ or not made again alike fails it, saying which" {
  command -v tar >/dev/null || skip "tar is missing (Debian package tar)"
  local row options order again more expected release
  release=zendrith-$(sed -n '1s/^zendrith (\([^)]*\)).*/\1/p' "$project/CHANGELOG")
  # tar's options | order | made again | more members | what it says
  for row in \
    "--owner=1000|sorted|same||members with another owner or mode:" \
    "--group=1000|sorted|same||members with another owner or mode:" \
    "--mode=g+w|sorted|same||members with another owner or mode:" \
    "|sorted|same|$release/debian/ $release/debian/control|the tarball carries debian/" \
    "|reversed|same||the members are not sorted" \
    "|sorted|same|other|members outside $release/:" \
    "|sorted|same|copy/$release/|members outside $release/:" \
    "|sorted|other||the tarball made again from the unpacked tarball differs"; do
    IFS='|' read -r options order again more expected <<<"$row"
    source_fixture "$options" "$order" "$again" "$more"
    run_script bash "$project/scripts/check-package.sh" "$build" source
    [ "$status" -eq 1 ] && [[ "$output" == *"$expected"* ]] ||
      { echo "with $row: status $status, said: $output"; return 1; }
    [ ! -e "$build/$release.tar.gz" ] || { echo "with $row: the tarball was left in the build"; return 1; }
  done
  # Members of two times: one's own time kept.
  source_fixture "" sorted same ""
  touch -d @1000000000 "$work/tree/$release/README" "$work/tree/$release" "$work/tree/$release/scripts" \
    "$work/tree/$release/scripts/release-tarball.sh"
  tar -C "$work/tree" --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner -czf "$work/fixture.tar.gz" \
    "$release/" "$release/README" "$release/scripts/" "$release/scripts/release-tarball.sh" &&
    touch -d @2000000000 "$work/tree/$release/README" &&
    tar -C "$work/tree" --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner -czf "$work/fixture.tar.gz" \
      "$release/" "$release/README" "$release/scripts/" "$release/scripts/release-tarball.sh"
  run_script bash "$project/scripts/check-package.sh" "$build" source
  status_is 1
  said "the members do not share one time"
  # All of it as it should be: passes, and says so; sorted as bytes are, in
  # a user's locale too, which puts a member before one it follows here.
  source_fixture "" sorted same "$release/a"
  run_script bash "$project/scripts/check-package.sh" "$build" source
  status_is 0
  equal "$output" "the release tarball, 5 members, is the same made again"
  # The build's target made it under umask 022, whatever the caller's.
  equal "$(cat "$work/umask")" 0022
  if user_locale; then
    run_script env LC_ALL="$user_locale" bash "$project/scripts/check-package.sh" "$build" source
    status_is 0
  fi
  empty_folder "$tmp"
}

@test "hardening: a build with flags of its builder's is skipped, saying why" {
  : >"$build/CMakeCache.txt"
  run_script bash "$project/scripts/check-package.sh" "$build" hardening
  status_is 77
  equal "$output" "not a Release build with the project's own flags; skipped"
}

@test "without-gtest: a configure that does not say once that the tests are left out fails it, saying how often it did" {
  local times line
  line=$(grep -o 'GoogleTest was not found, so the tests are not built' "$project/CMakeLists.txt")
  for times in 0 2; do
    # shellcheck disable=SC2016 # the stand-in expands them
    stand_in cmake 'for ((i = 0; i < '"$times"'; i++)); do echo "-- '"$line"' (Debian package libgtest-dev)"; done'
    run_script bash "$project/scripts/check-package.sh" "$build" without-gtest
    status_is 1
    said "configure said $times lines of the tests left out"
  done
  empty_folder "$tmp"
}
