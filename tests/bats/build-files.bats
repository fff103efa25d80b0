#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# The build files, as those who build the project rely on them: every test
# in the sources is registered with CTest; BUILD_TESTING off builds the
# viewer alone; ZENDRITH_BENCH puts the benchmark
# in the default build or leaves it out; a Release build hardens itself
# unless the environment brings flags of its own, and then adds none; every
# icon is installed, under the name the desktop entry and the metainfo give,
# beside the program the metainfo provides; a new icon re-runs the
# configuration; the metainfo names its developer as the AppStream at hand
# reads it; the compressed documents hold nothing of when or where they
# were made; and the limits CTest puts on tests take ZENDRITH_WAIT_SCALE.
# Each case configures the project afresh with the real cmake; the
# registration and the install read the suite's own build (ZENDRITH_BUILD).

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  command -v cmake >/dev/null || skip "cmake is missing (Debian package cmake)"
  command -v make >/dev/null || skip "make is missing (Debian package make)"
  helper_setup
  build=$work/build
}

teardown() {
  [ -z "${work:-}" ] || helper_teardown
}

# Configures the project in $build, with cmake's options given and the
# environment's build flags left out unless a case gives them itself.
configure() { # [NAME=VALUE...] then cmake options
  local settings=()
  while [[ ${1:-} == *=* && ${1:-} != -* ]]; do settings+=("$1"); shift; done
  run_script env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u CFLAGS "${settings[@]}" \
    cmake -S "${source:-$project}" -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release "$@"
}
suite_build() {
  [ -n "${ZENDRITH_BUILD:-}" ] || skip "no built build folder to read (ZENDRITH_BUILD)"
  [ -e "$ZENDRITH_BUILD/zendrith" ] || skip "the build in $ZENDRITH_BUILD is not built"
}

@test "every GoogleTest test in tests/ and every bats file is registered with CTest" {
  suite_build
  local registered missing=() test file
  registered=$(ctest --test-dir "$ZENDRITH_BUILD" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  # The tests the sources declare, their macros joined across line breaks.
  while read -r test; do
    grep -qE "(^|/)${test}(/|$)" <<<"$registered" || missing+=("$test")
  done < <(cat "$project"/tests/*.cpp | tr '\n' ' ' |
    grep -oE '\bTEST(_F|_P)?\( *[A-Za-z0-9_]+, *[A-Za-z0-9_]+ *\)' |
    sed -E 's/^[A-Z_]+\( *([A-Za-z0-9_]+), *([A-Za-z0-9_]+) *\)$/\1.\2/')
  [ "${#missing[@]}" -eq 0 ] || { printf 'not registered: %s\n' "${missing[@]}"; return 1; }
  # Each bats file is the argument of one test's command.
  for file in "$project"/tests/bats/*.bats; do
    grep -rqF --include=CTestTestfile.cmake "/tests/bats/$(basename "$file")\"" "$ZENDRITH_BUILD" ||
      missing+=("$(basename "$file")")
  done
  [ "${#missing[@]}" -eq 0 ] || { printf 'no test runs: %s\n' "${missing[@]}"; return 1; }
}

@test "ZENDRITH_BENCH: on, the benchmark is in the default build; off, or not given, it is not" {
  local option in_all
  for option in "" -DZENDRITH_BENCH=OFF -DZENDRITH_BENCH=ON; do
    rm -rf "$build"
    configure -DBUILD_TESTING=OFF ${option:+"$option"}
    status_is 0
    in_all=no
    ! grep -q '^bench/all: bench/CMakeFiles/frame_bench.dir/all' "$build/CMakeFiles/Makefile2" || in_all=yes
    equal "${option:-none}: $in_all" "${option:-none}: $([ "$option" = -DZENDRITH_BENCH=ON ] && echo yes || echo no)"
  done
}

@test "-DBUILD_TESTING=OFF, as the README's install gives it, builds the viewer alone: no test in the default build, none for CTest" {
  local default
  configure -DBUILD_TESTING=OFF
  status_is 0
  # Every target of the default build, each folder's own.
  default=$(sed -n 's|^[a-z/]*all: \(.*CMakeFiles/.*\)\.dir/all$|\1|p' "$build/CMakeFiles/Makefile2" | LC_ALL=C sort)
  equal "$default" "$(printf '%s\n' CMakeFiles/embed_icons CMakeFiles/zendrith CMakeFiles/zendrith_scene \
    data/CMakeFiles/compressed_docs | LC_ALL=C sort)"
  [ ! -e "$build/tests" ] || { echo "the tests' folder is configured"; return 1; }
  [[ $(ctest --test-dir "$build" -N) == *"Total Tests: 0"* ]] || { ctest --test-dir "$build" -N; return 1; }
}

# The flags of the viewer's compile and link.
viewer_flags() {
  grep -F '/shell/main.cpp' "$build/compile_commands.json" | grep '"command"'
  cat "$build/CMakeFiles/zendrith.dir/link.txt"
}

@test "a Release build, which is also a build of no type given, hardens itself, and adds nothing of its own to a distribution's flags" {
  local hardening=(-fstack-protector-strong -fno-semantic-interposition -D_FORTIFY_SOURCE=3
    '-Wl,-z,relro' '-Wl,-z,now') flag flags setting type
  # Control flow and stack clash protection, where the compiler has them for
  # this machine, as Debian's hardening adds them.
  for flag in -fcf-protection -fstack-clash-protection -mbranch-protection=standard; do
    echo 'int main() { return 0; }' >"$work/probe.cpp"
    ! c++ "$flag" -c -o "$work/probe.o" "$work/probe.cpp" 2>/dev/null || hardening+=("$flag")
  done
  # As the README's install types it, without a type: Release all the same.
  for type in Release ""; do
    rm -rf "$build"
    configure -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE="$type"
    status_is 0
    flags=$(viewer_flags)
    for flag in "${hardening[@]}" -O3; do
      [[ $flags == *" $flag "* ]] || { echo "upstream's build of type \"$type\" lacks $flag: $flags"; return 1; }
    done
    [[ $flags != *" -g "* ]] || { echo "upstream's build of type \"$type\" carries debugging data: $flags"; return 1; }
  done
  for setting in "CXXFLAGS=-O2 -g" "CPPFLAGS=-DNDEBUG" "LDFLAGS=-Wl,--as-needed"; do
    rm -rf "$build"
    configure "$setting" -DBUILD_TESTING=OFF
    status_is 0
    flags=$(viewer_flags)
    for flag in "${hardening[@]}"; do
      [[ $flags != *" $flag "* ]] || { echo "with $setting the build adds $flag: $flags"; return 1; }
    done
  done
}

@test "a new icon in data/icons is installed once the build runs again, without configuring by hand" {
  source=$work/source
  copy_project "$source"
  configure -DBUILD_TESTING=OFF
  status_is 0
  cp "$source/data/icons/16x16.png" "$source/data/icons/20x20.png"
  run_script make -C "$build" cmake_check_build_system
  status_is 0
  grep -q 'share/icons/hicolor/20x20/apps' "$build/data/cmake_install.cmake" ||
    { echo "20x20 is not installed"; return 1; }
}

@test "the metainfo names its developer as the AppStream at hand reads it" {
  local version element
  while read -r version element; do
    stand_in appstreamcli "echo 'AppStream version: $version'"
    rm -rf "$build"
    configure -DBUILD_TESTING=OFF
    status_is 0
    # Its lines joined, spaces squeezed.
    [[ $(tr -s ' \n' ' ' <"$build/data/org.example.zendrith.metainfo.xml") == *"$element"* ]] ||
      { echo "AppStream $version: no $element in:"; cat "$build/data/org.example.zendrith.metainfo.xml"; return 1; }
  done <<'EOF2'
0.16.1 <developer_name>The Zendrith authors</developer_name>
1.0.0 <developer id="org.example.zendrith"> <name>The Zendrith authors</name>
EOF2
}

@test "every icon installed under the desktop entry's name, beside the program and the entry the metainfo names, whose id is the entry's" {
  suite_build
  local root=$work/root png size icon metainfo binary launchable
  run_script env DESTDIR="$root" cmake --install "$ZENDRITH_BUILD" --prefix /usr
  status_is 0
  icon=$(sed -n 's/^Icon=//p' "$project/data/zendrith.desktop")
  for png in "$project"/data/icons/*.png; do
    size=$(basename "$png" .png)
    cmp "$png" "$root/usr/share/icons/hicolor/$size/apps/$icon.png"
  done
  cmp "$project/data/zendrith.svg" "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
  metainfo=$(cat "$root"/usr/share/metainfo/*.metainfo.xml)
  binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' <<<"$metainfo")
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' <<<"$metainfo")
  [ -n "$binary" ] && [ -x "$root/usr/bin/$binary" ] || { echo "no program $binary"; return 1; }
  cmp "$project/data/zendrith.desktop" "$root/usr/share/applications/$launchable"
  # The component is the application the entry launches, by the one name
  # the metainfo is installed under too, as AppStream finds it.
  local id
  id=$(sed -n 's|^ *<id>\(.*\)</id>$|\1|p' <<<"$metainfo")
  equal "$id.desktop" "$launchable"
  [ -f "$root/usr/share/metainfo/$id.metainfo.xml" ] || { echo "no metainfo installed as $id.metainfo.xml"; return 1; }
  # The entry starts that program, in a window of its own and no terminal.
  equal "$(sed -n 's/^Exec=//p; s/^Terminal=/Terminal /p' "$project/data/zendrith.desktop")" \
    "$binary"$'\nTerminal false'
  equal "$(sed -n 's|.*<icon type="stock">\(.*\)</icon>.*|\1|p' <<<"$metainfo")" "$icon"
}

@test "the compressed manual and changes carry no file name or time, so their bytes are the sources' alone" {
  suite_build
  local gz source header
  for gz in data/zendrith.1.gz data/changelog.gz; do
    case $gz in
      *zendrith.1.gz) source=$ZENDRITH_BUILD/data/zendrith.1 ;;
      *) source=$project/CHANGELOG ;;
    esac
    # The magic, deflate, no flags (so no name), and a zero time.
    header=$(od -An -tu1 -N8 "$ZENDRITH_BUILD/$gz" | xargs)
    equal "$gz: $header" "$gz: 31 139 8 0 0 0 0 0"
    gzip -dc "$ZENDRITH_BUILD/$gz" | cmp - "$source"
  done
}

@test "every compile command of the build keeps the arithmetic exact: no fused multiply-adds, nothing for this machine alone" {
  suite_build
  local commands=$ZENDRITH_BUILD/compile_commands.json
  [ -s "$commands" ] || { echo "no $commands"; return 1; }
  local all without
  all=$(grep -c '"command"' "$commands")
  without=$(grep '"command"' "$commands" | grep -vc -e ' -ffp-contract=off ' || true)
  [ "$all" -gt 0 ] && [ "$without" -eq 0 ] ||
    { echo "$without of $all compile commands lack -ffp-contract=off"; return 1; }
  not_in_any() { ! grep -n -e "$1" "$commands"; }
  not_in_any -ffast-math
  not_in_any -march=native
}

@test "CTest's limits take ZENDRITH_WAIT_SCALE at configure time, rounded up (never to 0, no limit), and a malformed one stops a build with tests" {
  command -v ctest >/dev/null || skip "ctest is missing (Debian package cmake)"
  local scale default package
  while read -r scale default package; do
    rm -rf "$build"
    configure ZENDRITH_WAIT_SCALE="$scale" -DBUILD_TESTING=ON
    status_is 0
    grep -qx "TimeOut: $default" "$build/DartConfiguration.tcl" ||
      { echo "at $scale: $(grep TimeOut "$build/DartConfiguration.tcl")"; return 1; }
    if [ -e "$build/tests/CTestTestfile.cmake" ]; then
      grep -q "Package.InstallsIntoAPrefixAndRuns.*TIMEOUT \"$package\"" "$build/tests/CTestTestfile.cmake" ||
        { echo "at $scale: $(grep -o 'Package.InstallsIntoAPrefixAndRuns.*TIMEOUT "[0-9]*"' "$build/tests/CTestTestfile.cmake")"; return 1; }
    fi
  done <<'EOF2'
1 1500 600
2.5 3750 1500
0.0001 1 1
EOF2
  # Neither a word nor a factor of 0, which would put no limit at all.
  for scale in fast 0 0.000; do
    rm -rf "$build"
    configure ZENDRITH_WAIT_SCALE="$scale" -DBUILD_TESTING=ON
    status_is 1
    said "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0 (such as 1, 4 or 2.5)"
  done
  # The viewer alone builds whatever the tests' factor.
  rm -rf "$build"
  configure ZENDRITH_WAIT_SCALE=fast -DBUILD_TESTING=OFF
  status_is 0
}
