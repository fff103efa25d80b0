#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/check-package-lists.sh against a build folder of a few objects and
# links, with dpkg and dpkg-query stood in for by a small package world, and
# install-deps.sh by one whose lists the test sets: each list must hold, with
# its dependencies, the package of every file its part of the build used;
# what one lacks is named with the file that needs it, under that list alone.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
. "$project/tests/script-testing.sh"

fixture=$work/project
mkdir -p "$fixture/scripts" "$work/tmp"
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
# an alternative whose first choice is not there and a virtual package;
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
  glut-dev "" "" ", absent-dev | opengl-headers" \
  gl-dev "" "opengl-headers (= 1)" ", " \
  png-dev "" "" ", " \
  gtest-dev "" "" ", xi-dev (>= 1)" \
  xi-dev "" "" ", " \
  unrelated "" "" ", png-dev"'
}

# The lines of what was said about one list: its first line, starting so,
# and the packages it lacks.
about() { awk -v head="$1" 'index($0, head) == 1 { on = 1; print; next }
  on && /^  / { print; next } { on = 0 }' <<<"$said"; }

lists() { # run list, test list
  status=0
  PATH=$stand_ins:$PATH TMPDIR=$work/tmp RUN_LIST=$1 TEST_LIST=$2 \
    bash "$fixture/scripts/check-package-lists.sh" "$build" >"$work/out" 2>&1 || status=$?
  said=$(cat "$work/out")
}

lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
check "complete lists: pass" [ "$status" -eq 0 ]
check "complete lists: the run list's files counted" \
  contains "$said" '^the run list holds all [0-9]* files that its build uses'
check "complete lists: the test list's too" contains "$said" '^the test list holds all'

lists "toolchain glut-dev" "toolchain glut-dev png-dev gtest-dev"
check "the run list without the icon tool's header: fails" [ "$status" -eq 1 ]
check "the run list without the icon tool's header: names it, with its file" \
  [ "$(about 'the run list')" = "$(printf '%s\n' \
  'the run list (install-deps.sh run) lacks, with what it installs:' \
  '  png-dev (for /usr/include/png.h)')" ]
check "the run list without the icon tool's header: the others pass" \
  [ "$(grep -c ' hold' <<<"$said")" -eq 3 ]
check "the files counted, each once" \
  contains "$said" '^the test list holds all 8 files that its build uses, from 8 packages'
check "the Debian build's dependencies without the tests' hold the viewer's build" \
  contains "$said" "^the Debian build's dependencies, less the tests', hold all 6 files"

lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev"
check "the test list without GoogleTest: fails" [ "$status" -eq 1 ]
check "the test list without GoogleTest: names it and the Xi it would bring" \
  [ "$(about 'the test list')" = "$(printf '%s\n' \
  'the test list (install-deps.sh test) lacks, with what it installs:' \
  '  gtest-dev (for /usr/include/gtest/gtest.h)' '  xi-dev (for /usr/lib/libXi.so)')" ]
check "the test list without GoogleTest: the run list passes" contains "$said" '^the run list holds all'

lists "toolchain png-dev" "toolchain glut-dev png-dev gtest-dev"
check "the run list without glut: names glut and the GL headers it brings" \
  [ "$(about 'the run list' | tail -n +2)" = "$(printf '%s\n' '  gl-dev (for /usr/include/GL/gl.h)' \
  '  glut-dev (for /usr/lib/libglut.so)')" ]

# The Debian build without png: named for the viewer's build and for all.
sed -i 's/ glut-dev, png-dev,/ glut-dev,/' "$fixture/scripts/debian-build.sh"
lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
check "the Debian build without png: fails" [ "$status" -eq 1 ]
check "the Debian build without png: named, less the tests'" \
  [ "$(about "the Debian build's dependencies (debian-build.sh), less")" = "$(printf '%s\n' \
  "the Debian build's dependencies (debian-build.sh), less the tests', lack, with what it installs:" \
  '  png-dev (for /usr/include/png.h)')" ]
check "the Debian build without png: named with the tests'" \
  [ "$(about "the Debian build's dependencies (debian-build.sh) lack" | tail -n +2)" = \
  '  png-dev (for /usr/include/png.h)' ]
# GoogleTest marked for the tests only counts where they are built.
sed -i 's/ glut-dev,$/ glut-dev, png-dev,/; s/ gtest-dev <!nocheck>/ png-dev <!nocheck>/' \
  "$fixture/scripts/debian-build.sh"
lists "toolchain glut-dev png-dev" "toolchain glut-dev png-dev gtest-dev"
check "the Debian build without GoogleTest: the viewer's build holds" \
  contains "$said" "^the Debian build's dependencies, less the tests', hold all"
check "the Debian build without GoogleTest: the tests' build lacks it" \
  contains "$said" '^  gtest-dev (for /usr/include/gtest/gtest.h)$'

# Without the objects' record of what they read, nothing is judged.
rm "$build"/CMakeFiles/*/*.o.d "$build"/tests/CMakeFiles/*/*.o.d
lists "toolchain" "toolchain"
check "no dependency files: skipped, saying why" \
  [ "$status:$said" = "77:skipped: $build has no record of the files its objects read; build it first" ]
check "nothing left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]

end_test check-package-lists.sh
