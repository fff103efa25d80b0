#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# scripts/check-package-lists.sh against a build folder of a few objects and
# links, with dpkg and dpkg-query stood in for by a small package world, and
# install-deps.sh by one whose lists the test sets: each list, and the Debian
# build's dependencies, must hold, with their dependencies, the package of
# every file their part of the build used; what one lacks is named with the
# file that needs it, under that list alone.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
helper_setup
fixture=$work/project
mkdir -p "$fixture/scripts"
cp "$project/scripts/check-package-lists.sh" "$fixture/scripts/"
# The lists as RUN_LIST and TEST_LIST give them, installed as install-deps.sh does.
cat >"$fixture/scripts/install-deps.sh" <<'EOF2'
#!/usr/bin/env bash
case "$1" in run) list=$RUN_LIST ;; test) list=$TEST_LIST ;; *) exit 2 ;; esac
# shellcheck disable=SC2086 # the list is words
apt-get install -y -qq --no-install-recommends $list
EOF2

# The Debian build depends on glut and png, and on GoogleTest for its tests.
cat >"$fixture/scripts/debian-build.sh" <<'EOF2'
cat >"$source/debian/control" <<EOF
Source: zendrith
Build-Depends: debhelper-compat (= 13), glut-dev, png-dev,
 gtest-dev <!nocheck>
Standards-Version: 4.6.2
EOF
EOF2

# The build: the viewer reads gl.h and links glut (and Xi, which FindGLUT
# takes where it finds it); the icon tool reads png.h; a test reads gtest.h.
build=$work/build
mkdir -p "$build/CMakeFiles/zendrith.dir" "$build/CMakeFiles/embed_icons.dir" \
  "$build/tests/CMakeFiles/window_test.dir"
printf 'CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/c++\n' >"$build/CMakeCache.txt"
printf 'CMakeFiles/zendrith.dir/main.cpp.o: /src/shell/main.cpp \\\n /usr/include/GL/gl.h\n' \
  >"$build/CMakeFiles/zendrith.dir/main.cpp.o.d"
printf '/usr/bin/c++ -O2 main.cpp.o -o zendrith /usr/lib/libglut.so /usr/lib/libXi.so -ldl\n' \
  >"$build/CMakeFiles/zendrith.dir/link.txt"
printf 'CMakeFiles/embed_icons.dir/embed.cpp.o: /src/data/embed.cpp /usr/include/png.h\n' \
  >"$build/CMakeFiles/embed_icons.dir/embed.cpp.o.d"
printf 'window_test.cpp.o: /src/tests/window_test.cpp /usr/include/gtest/gtest.h\n' \
  >"$build/tests/CMakeFiles/window_test.dir/window_test.cpp.o.d"

# The packages: base-files is essential; glut-dev depends on gl-dev through
# an alternative whose first choice is not there and a virtual package (and
# png-dev after it, which apt would not choose);
# gtest-dev brings xi-dev. Every other file is the toolchain's.
# shellcheck disable=SC2016 # the stand-ins expand them
{
  stand_in dpkg 'case "$1" in --print-architecture) echo amd64; exit ;; esac
shift
for path; do
  case "$path" in
    */GL/gl.h) package=gl-dev ;; */png.h) package=png-dev ;; */gtest/*) package=gtest-dev ;;
    */libglut.so) package=glut-dev ;; */libXi.so) package=xi-dev ;; *) package=toolchain ;;
  esac
  echo "$package:amd64: $path"
done'
  stand_in dpkg-query 'printf "%s\tii \t%s\t%s\t%s\n" \
  base-files yes "" ", " \
  apt "" "" ", base-files" \
  toolchain "" "" ", base-files" \
  build-essential "" "" ", toolchain" \
  debhelper "" "" ", " \
  glut-dev "" "" ", absent-dev | opengl-headers | png-dev" \
  gl-dev "" "opengl-headers (= 1)" ", " \
  png-dev "" "" ", " \
  gtest-dev "" "" ", xi-dev (>= 1)" \
  xi-dev "" "" ", " \
  unrelated "" "" ", png-dev"'
}
}

teardown() {
  helper_teardown
}

# The lines of what was said about one list: its first line, starting so,
# and the packages it lacks.
about() { awk -v head="$1" 'index($0, head) == 1 { on = 1; print; next }
  on && /^  / { print; next } { on = 0 }' <<<"$output"; }

lists() { # run list, test list
  RUN_LIST=$1 TEST_LIST=$2 run_script bash "$fixture/scripts/check-package-lists.sh" "$build"
}

@test "complete lists: pass, each counting its files once" {
  lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 0
  said "the run list holds all 6 files that its build uses, from 6 packages"
  said "the test list holds all 8 files that its build uses, from 8 packages"
  said "the Debian build's dependencies, less the tests', hold all 6 files"
  said "the Debian build's dependencies hold all 8 files"
}

@test "the run list without the icon tool's header: it alone fails, naming the package with its file" {
  lists "toolchain glut-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 1
  equal "$(about 'the run list')" "$(printf '%s\n' \
    'the run list (install-deps.sh run) lacks, with what it installs:' \
    '  png-dev (for /usr/include/png.h)')"
  equal "$(grep -c ' hold' <<<"$output")" 3
}

@test "the test list without GoogleTest: names it and the Xi it would bring; the run list passes" {
  lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev"
  status_is 1
  equal "$(about 'the test list')" "$(printf '%s\n' \
    'the test list (install-deps.sh test) lacks, with what it installs:' \
    '  gtest-dev (for /usr/include/gtest/gtest.h)' '  xi-dev (for /usr/lib/libXi.so)')"
  said "the run list holds all"
}

@test "the run list without glut: names glut and the GL headers it brings" {
  lists "toolchain png-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 1
  equal "$(about 'the run list' | tail -n +2)" "$(printf '%s\n' '  gl-dev (for /usr/include/GL/gl.h)' \
    '  glut-dev (for /usr/lib/libglut.so)')"
}

@test "the Debian build without png: named for the viewer's build and for all" {
  sed -i 's/ glut-dev, png-dev,/ glut-dev,/' "$fixture/scripts/debian-build.sh"
  lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 1
  equal "$(about "the Debian build's dependencies (debian-build.sh), less")" "$(printf '%s\n' \
    "the Debian build's dependencies (debian-build.sh), less the tests', lack, with what it installs:" \
    '  png-dev (for /usr/include/png.h)')"
  equal "$(about "the Debian build's dependencies (debian-build.sh) lack" | tail -n +2)" \
    '  png-dev (for /usr/include/png.h)'
}

@test "the Debian build without GoogleTest: only the tests' build lacks it, as it is marked for them" {
  sed -i 's/ gtest-dev <!nocheck>/ png-dev <!nocheck>/' "$fixture/scripts/debian-build.sh"
  lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 1
  said "the Debian build's dependencies, less the tests', hold all"
  equal "$(about "the Debian build's dependencies (debian-build.sh) lack" | tail -n +2)" \
    "$(printf '%s\n' '  gtest-dev (for /usr/include/gtest/gtest.h)' '  xi-dev (for /usr/lib/libXi.so)')"
}

@test "no record of what the objects read: skipped, saying why, nothing left in TMPDIR" {
  rm "$build"/CMakeFiles/*/*.o.d "$build"/tests/CMakeFiles/*/*.o.d
  lists toolchain toolchain
  status_is 77
  equal "$output" "skipped: $build has no record of the files its objects read; build it first"
  empty_folder "$tmp"
}

@test "a build with another compiler: the test list alone judged, as the others are for the default compiler" {
  printf 'CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/other-c++\n' >"$build/CMakeCache.txt"
  lists "toolchain" "toolchain glut-dev png-dev gtest-dev"
  status_is 0
  equal "${lines[0]}" "the run list and the Debian build's dependencies: not judged, as this build's compiler is /usr/bin/other-c++, not the default c++"
  said "the test list holds all"
  equal "${#lines[@]}" 2
}

@test "the Debian build with png for the tests alone: the viewer's build lacks it" {
  sed -i 's/ glut-dev, png-dev,/ glut-dev,/; s/ gtest-dev <!nocheck>/ gtest-dev <!nocheck>, png-dev <!nocheck>/' \
    "$fixture/scripts/debian-build.sh"
  lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
  status_is 1
  equal "$(about "the Debian build's dependencies (debian-build.sh), less" | tail -n +2)" \
    '  png-dev (for /usr/include/png.h)'
  said "the Debian build's dependencies hold all"
}
