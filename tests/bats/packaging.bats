#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# The package's own checks, checked: the autopkgtests of debian/tests run
# against an install of a build (ZENDRITH_BUILD) in a folder that stands for
# /, whole and then broken one way at a time, and must fail each broken one;
# debian/tests/control gives each test the packages of the commands it
# runs; debian/check-contents, which compares the package with the install;
# debian/rules' overrides, build profiles and files, and the watch file's
# page and pattern against the project's address and the release tarball's
# name; debian/control's fields, each profile's Build-Depends against what
# the configure of debian/rules has the build use, changelog, copyright,
# upstream metadata and lintian overrides, each as Debian's tools read them.
# Besides, the tests a package build runs are the program's alone and
# required, its log shows each compile command, and a cross build makes the
# icon data with a tool it can run, built with the build machine's flags.
# The quoted \$ and ${...} here are make's, CMake's and the stand-ins' own.
# shellcheck disable=SC2016

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  helper_setup
  build=${ZENDRITH_BUILD:-}
}

teardown() {
  [ -z "${xvfb_lib:-}" ] || stop_xvfb
  helper_teardown
}

# The packaging is the project's where its checkout tracks it; a release
# tarball holds no debian/, and one beside it is a packager's own.
projects_packaging() {
  git -C "$project" ls-files --error-unmatch debian/control >/dev/null 2>&1 ||
    skip "no debian/ of the project's here (a release tarball holds none; one beside it is a packager's own)"
}
needs_build() {
  [ -f "$build/cmake_install.cmake" ] || skip "ZENDRITH_BUILD names no configured build folder"
  [ -x "$build/zendrith" ] || skip "the viewer is not built in $build"
}
needs_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
  done
}
# The build's install, staged in $work/installed as the package's tree is.
staged_install() {
  DESTDIR=$work/installed cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; return 1; }
}
# Runs an autopkgtest of debian/tests on the staged install.
autopkgtest_on_install() { # test
  run_script env ZENDRITH_INSTALLED="$work/installed" AUTOPKGTEST_TMP="$tmp" bash "$project/debian/tests/$1"
}

@test "the tests the package build runs are the program's, and every test of the tooling is labelled tooling" {
  needs_build
  local tests program tooling
  # Each test's name and the program it runs, one a line.
  tests=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    labels = [p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"]
    tooling = any("tooling" in l for l in labels)
    print(test["name"], os.path.basename(test["command"][0]), "tooling" if tooling else "program")')
  # The tooling's: the script, document, build, install, package and bench
  # tests, and the benchmark's own.
  program=$(awk '$3 == "program"' <<<"$tests")
  tooling=$(awk '$3 == "tooling"' <<<"$tests")
  equal "$(grep -E '^(Scripts|Documents|Build|Install|Package|Bench)\.| bench_test ' <<<"$program" || true)" ""
  equal "$(grep -vE '^(Scripts|Documents|Build|Install|Package|Bench)\.| bench_test ' <<<"$tooling" || true)" ""
  [ -n "$program" ] && grep -q ' zendrith\| window_test ' <<<"$tests$program"
  projects_packaging
  grep -q 'dh_auto_test -- ARGS+="--output-on-failure -LE tooling"' "$project/debian/rules"
}

@test "a cross build makes the icon data with a tool built for the machine that builds" {
  needs_tools cmake c++
  # The target's compiler makes programs this machine cannot run.
  stand_in target-c++ 'c++ "$@" || exit
output=
while [ $# -gt 0 ]; do [ "$1" != -o ] || output=$2; shift; done
case "$output" in *.o | *.a | "") ;; *) chmod a-x "$output" ;; esac'
  run_script cmake -S "$project" -B "$work/cross" -DCMAKE_SYSTEM_NAME=Linux \
    -DCMAKE_CXX_COMPILER="$stand_ins/target-c++" -DBUILD_TESTING=OFF
  status_is 0
  script_timeout=600 run_script cmake --build "$work/cross" --target zendrith_scene -j 4
  status_is 0
  grep -q 'const unsigned long windowIcon\[\]' "$work/cross/window_icon.cpp"
  [ ! -x "$work/cross/zendrith" ] || { echo "the stand-in compiler made a program that runs"; return 1; }
}

@test "data-files: passes on the install, fails on each way of breaking it" {
  projects_packaging
  needs_build
  needs_tools mandoc man desktop-file-validate appstreamcli
  staged_install
  autopkgtest_on_install data-files
  status_is 0
  local share=$work/installed/usr/share id=org.example.zendrith broken
  cp -a "$work/installed" "$work/whole"
  # What the test says, the first words of the finding on the line after
  # it (a tool's own, on either of its streams), and each way of breaking it.
  local finding rest
  while IFS='|' read -r message finding broken; do
    rm -rf "$work/installed"
    cp -a "$work/whole" "$work/installed"
    eval "$broken"
    autopkgtest_on_install data-files
    status_is 1
    said "FAIL: $message"
    rest=${output#*"FAIL: $message"*$'\n'}
    [[ $rest == "$finding"* ]] || { printf 'after "FAIL: %s", not "%s":\n%s\n' "$message" "$finding" "$rest"; return 1; }
  done <<EOF
man -l|man: |rm "$share/man/man1/zendrith.1.gz"
mandoc|mandoc: |printf '.TH\n.SH NAME\n' | gzip -n >"$share/man/man1/zendrith.1.gz"
desktop-file-validate|$share/applications/$id.desktop: error: |sed -i 's/^Type=.*/Type=Program/' "$share/applications/$id.desktop"
is zendrith Zendrith|zendrith, not Zendrith|sed -i 's/^StartupWMClass=.*/StartupWMClass=zendrith/' "$share/applications/$id.desktop"
is zendrith $id|zendrith, not $id|sed -i 's/^Icon=.*/Icon=zendrith/' "$share/applications/$id.desktop"
test -x||rm "$work/installed/usr/bin/zendrith"
grep||sed -i 's/<launchable[^>]*>[^<]*/<launchable type="desktop-id">other.desktop/' "$share/metainfo/$id.metainfo.xml"
appstreamcli|E: |sed -i '/<summary>/d' "$share/metainfo/$id.metainfo.xml"
png_of_size $share/icons/hicolor/16x16/apps/$id.png 16|24x24, not 16x16|cp "$share/icons/hicolor/24x24/apps/$id.png" "$share/icons/hicolor/16x16/apps/$id.png"
test -s||: >"$share/icons/hicolor/scalable/apps/$id.svg"
test 4 -ge 5||rm "$share"/icons/hicolor/{16x16,24x24,32x32}/apps/$id.png
readable|not readable by all: |chmod 600 "$share/metainfo/$id.metainfo.xml"
EOF
}

@test "window: passes on the installed viewer, slow or not; fails where it ends with another status or process, prints no help, or its window or entry has another class" {
  projects_packaging
  needs_build
  needs_tools xvfb-run openbox xdotool wmctrl xprop
  staged_install
  mv "$work/installed/usr/bin/zendrith" "$work/viewer"
  local viewer=$work/installed/usr/bin/zendrith entry=$work/installed/usr/share/applications/org.example.zendrith.desktop
  local body class message
  cp "$entry" "$work/entry"
  # A server of the test's own for each case, on a display it chose itself:
  # the script's xvfb-run -a guesses a free one, which the suite's other
  # servers, started meanwhile, may take. With DISPLAY set, the script uses
  # it; the server's end takes what a case left on it.
  # shellcheck source=scripts/lib/xvfb.sh
  . "$project/scripts/lib/xvfb.sh"
  # Preloaded into the viewer: STAND_IN_CLASS replaces its window's class,
  # and STAND_IN_EXIT_ADD is added to the status it ends with.
  needs_tools cc
  cat >"$work/stand-in.c" <<'EOF'
#define _GNU_SOURCE
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <stdlib.h>
void exit(int status) {
    const char *add = getenv("STAND_IN_EXIT_ADD");
    void (*real)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
    real(status + (add ? atoi(add) : 0));
    __builtin_unreachable();
}
void XSetWMProperties(Display *display, Window window, XTextProperty *name, XTextProperty *iconName,
                      char **argv, int argc, XSizeHints *normalHints, XWMHints *wmHints,
                      XClassHint *classHints) {
    void (*real)(Display *, Window, XTextProperty *, XTextProperty *, char **, int, XSizeHints *,
                 XWMHints *, XClassHint *) = dlsym(RTLD_NEXT, "XSetWMProperties");
    const char *windowClass = getenv("STAND_IN_CLASS");
    XClassHint ours;
    if (classHints && windowClass) {
        ours = *classHints;
        ours.res_class = (char *)windowClass;
        classHints = &ours;
    }
    real(display, window, name, iconName, argv, argc, normalHints, wmHints, classHints);
}
EOF
  cc -shared -fPIC -o "$work/libstand-in.so" "$work/stand-in.c" -ldl
  # LD_PRELOAD splits at spaces; a name alone is sought on LD_LIBRARY_PATH.
  local preload="LD_LIBRARY_PATH='$work' LD_PRELOAD=libstand-in.so"
  # The viewer's stand-in, the class the entry names, and what the test says:
  # a viewer slow to show its window and to print its last line of help is
  # waited for; xdotool's search ignores case, the class check does not.
  while IFS='|' read -r body class message; do
    printf '#!/bin/bash\n%s\n' "$body" >"$viewer"
    chmod 755 "$viewer"
    sed "s/^StartupWMClass=.*/StartupWMClass=$class/" "$work/entry" >"$entry"
    start_xvfb
    script_timeout=300 autopkgtest_on_install window
    stop_xvfb
    if [ -z "$message" ]; then
      status_is 0
      said "ok: closed through the window manager, it ends with 0"
    else
      status_is 1
      said "FAIL: $message"
    fi
  done <<EOF
exec "$work/viewer" "\$@"|Zendrith|
"$work/viewer" "\$@"; exit 0|Zendrith|_NET_WM_PID
exec "$work/viewer" "\$@" >/dev/null|Zendrith|no help text
exec "$work/viewer" "\$@"|zendrith|WM_CLASS is
sleep 2; exec "$work/viewer" "\$@" > >(for n in 1 2 3 4; do IFS= read -r line; echo "\$line"; done; sleep 2; cat)|Zendrith|
STAND_IN_EXIT_ADD=1 $preload exec "$work/viewer" "\$@"|Zendrith|the viewer ended with status 2, not 1
RESOURCE_NAME=Zendrith STAND_IN_CLASS=zendrith $preload exec "$work/viewer" "\$@"|Zendrith|WM_CLASS is
STAND_IN_CLASS=ZendrithX $preload exec "$work/viewer" "\$@"|Zendrith|no window of class Zendrith
EOF
}

@test "window: with no display, it starts its own server on a free one, where :99, the one xvfb-run takes by default, is in use" {
  projects_packaging
  needs_build
  needs_tools xvfb-run Xvfb xauth openbox xdotool wmctrl xprop
  staged_install
  # As autopkgtest runs it beside another testbed, or on a desktop whose
  # server is :99: that display is taken, by a server here (its lock file) or
  # of another /tmp on the same network (its socket).
  hold_other_displays
  script_timeout=300 run_script env -u DISPLAY -u XAUTHORITY ZENDRITH_INSTALLED="$work/installed" \
    AUTOPKGTEST_TMP="$tmp" bash "$project/debian/tests/window"
  status_is 0
  said "ok: closed through the window manager, it ends with 0"
  empty_folder "$tmp"
}

@test "debian/tests/control: each test is a script there, with the packages of the commands it runs, and none needs the network" {
  projects_packaging
  local control=$project/debian/tests/control test depends command package listed=()
  # The commands the tests run, and the package each comes from.
  local -A from=([xvfb-run]=xvfb [openbox]=openbox [xprop]=x11-utils [xdotool]=xdotool [wmctrl]=wmctrl
    [mandoc]=mandoc [man]=man-db [desktop-file-validate]=desktop-file-utils [appstreamcli]=appstream
    [zendrith]=zendrith)
  while read -r test; do
    listed+=("$test")
    [ -f "$project/debian/tests/$test" ] || { echo "no script debian/tests/$test"; return 1; }
    # The stanza's Depends, its lines joined.
    depends=$(awk -v t="$test" '/^Tests:/ { on = ($2 == t) } on && /^(Depends:| )/' "$control" |
      sed 's/^Depends://' | tr ',\n' '  ')
    for command in "${!from[@]}"; do
      grep -qE "(^|[^-a-z])$command( |$)" <(grep -v '^ *#' "$project/debian/tests/$test") || continue
      package=${from[$command]}
      [[ " $depends " == *" $package "* ]] || { echo "$test runs $command, and does not depend on $package"; return 1; }
    done
  done < <(sed -n 's/^Tests: *//p' "$control")
  # xvfb-run needs xauth, and Mesa's renderer draws for Xvfb.
  [[ $(awk '/^Tests: window/ { on = 1 } /^$/ { on = 0 } on' "$control") == *xauth*libgl1-mesa-dri* ]] ||
    [[ $(awk '/^Tests: window/ { on = 1 } /^$/ { on = 0 } on' "$control") == *libgl1-mesa-dri*xauth* ]] ||
    { echo "window depends on neither xauth nor libgl1-mesa-dri"; return 1; }
  equal "$(printf '%s\n' "${listed[@]}" | LC_ALL=C sort)" \
    "$(cd "$project/debian/tests" && find . -type f ! -name control | sed 's|^\./||' | LC_ALL=C sort)"
  if grep -E 'needs-internet|needs-root|quick-suite' "$control"; then return 1; fi
  # The window test writes the window manager's and X's messages on
  # standard error: it may.
  awk '/^Tests: window/ { on = 1 } /^$/ { on = 0 } on' "$control" | grep -q '^Restrictions:.*allow-stderr'
}

@test "check-contents: the package's tree is the install's, less the licence, with Debian's files" {
  projects_packaging
  needs_build
  staged_install
  local tree=$work/installed doc=usr/share/doc/zendrith
  cp "$build/install_manifest.txt" "$work/manifest"
  rm "$tree/$doc/LICENSE"
  mkdir -p "$tree/DEBIAN" "$tree/usr/share/lintian/overrides"
  touch "$tree/DEBIAN/control" "$tree/$doc/copyright" "$tree/$doc/changelog.Debian.gz" \
    "$tree/usr/share/lintian/overrides/zendrith"
  run_script bash "$project/debian/check-contents" "$work/manifest" "$tree"
  status_is 0
  touch "$tree/$doc/LICENSE"
  run_script bash "$project/debian/check-contents" "$work/manifest" "$tree"
  status_is 1
  said "check-contents: in the package, not installed: $doc/LICENSE"
  rm "$tree/$doc/LICENSE" "$tree/usr/share/applications/org.example.zendrith.desktop"
  run_script bash "$project/debian/check-contents" "$work/manifest" "$tree"
  status_is 1
  said "check-contents: not in the package: usr/share/applications/org.example.zendrith.desktop"
}

@test "debian/rules: each override is of a debhelper command, the files it names are there, the build profiles are Debian's" {
  projects_packaging
  local rules=$project/debian/rules target command
  while read -r target; do
    command=${target#override_}
    command=${command#execute_before_}
    command=${command#execute_after_}
    if command -v dh >/dev/null; then
      command -v "$command" >/dev/null || { echo "$target: no debhelper command $command"; return 1; }
    fi
  done < <(sed -n 's/^\(override_\|execute_before_\|execute_after_\)\([a-z_]*\):.*/\1\2/p' "$rules")
  [ -x "$project/debian/check-contents" ]
  grep -q '^	debian/check-contents obj-$(DEB_HOST_GNU_TYPE)/install_manifest.txt debian/zendrith$' "$rules"
  grep -q '^	dh_installchangelogs CHANGELOG$' "$rules" && [ -f "$project/CHANGELOG" ]
  # The licence that rules takes out is where the install puts it.
  grep -q '^	rm -f debian/zendrith/usr/share/doc/zendrith/LICENSE$' "$rules"
  grep -q 'DESTINATION ${CMAKE_INSTALL_DOCDIR})$' "$project/data/CMakeLists.txt"
  grep -q 'install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ' "$project/data/CMakeLists.txt"
  # Profiles: those of Debian's BuildProfileSpec that the package uses.
  local profile
  while read -r profile; do
    case "$profile" in cross | nocheck | nodoc | noudeb | nogir | stage1 | stage2 | pkg.zendrith.*) ;;
      *) echo "no build profile $profile"; return 1 ;; esac
  done < <(grep -ohE '<!?[a-z0-9.]+>|filter [a-z0-9.]+,' "$project/debian/control" "$rules" | tr -d '<>!,' | sed 's/^filter //' | sort -u)
  grep -q '<!nocheck>' "$project/debian/control"
  grep -q 'filter nocheck,$(DEB_BUILD_OPTIONS) $(DEB_BUILD_PROFILES)' "$rules"
}

@test "debian/watch: version 4 over https, on the page every other file names the project's, its pattern uscan's, and it takes the release tarball's name and version" {
  projects_packaging
  local watch=$project/debian/watch url pattern version name
  equal "$(grep -v '^#' "$watch" | sed -n 1p)" "version=4"
  read -r url pattern < <(grep -v '^#' "$watch" | sed -n 2p)
  [[ $url == https://* ]] || { echo "not over https: $url"; return 1; }
  # The page uscan reads the tarballs' links from is the project's own, which
  # the packaging and the build name each (uscan itself would fetch it).
  local named='' expected='' file value
  while IFS='|' read -r file value; do
    named+="$file: $value"$'\n'
    expected+="$file: $url"$'\n'
  done <<EOF
Homepage (debian/control)|$(sed -n 's/^Homepage: //p' "$project/debian/control")
Source (debian/copyright)|$(sed -n '1,/^$/s/^Source: //p' "$project/debian/copyright")
Repository-Browse (debian/upstream/metadata)|$(sed -n 's/^Repository-Browse: //p' "$project/debian/upstream/metadata")
HOMEPAGE_URL (CMakeLists.txt)|$(sed -n 's/^ *HOMEPAGE_URL "\([^"]*\)".*/\1/p' "$project/CMakeLists.txt")
EOF
  equal "$named" "$expected"
  equal "$pattern" "@PACKAGE@@ANY_VERSION@@ARCHIVE_EXT@"
  version=$(sed -n 's/^project(zendrith VERSION \([0-9.]*\) .*/\1/p' "$project/CMakeLists.txt")
  name=$(basename "$(sed -n 's|.*${PROJECT_BINARY_DIR}/\(${PROJECT_NAME}-${PROJECT_VERSION}.tar.gz\)$|\1|p' "$project/CMakeLists.txt")")
  name=${name//'${PROJECT_NAME}'/zendrith}
  name=${name//'${PROJECT_VERSION}'/$version}
  # uscan's substitutions (uscan(1), Debian 13).
  pattern=${pattern//@PACKAGE@/zendrith}
  pattern=${pattern//@ANY_VERSION@/'[-_]?v?(\d[\-+\.:\~\da-zA-Z]*)'}
  pattern=${pattern//@ARCHIVE_EXT@/'(?i)(?:\.(?:tar\.xz|tar\.bz2|tar\.gz|tar\.zstd?|zip|tgz|tbz|txz))'}
  equal "$(perl -e 'print $1 if $ARGV[1] =~ /^(?:$ARGV[0])$/' "$pattern" "$name")" "$version"
}

@test "debian/salsa-ci.yml: Salsa CI's standard pipeline, its i386 and arm64 cross builds on; docs/debian.md names a debian.sh step for each job" {
  projects_packaging
  command -v python3 >/dev/null && python3 -c 'import yaml' 2>/dev/null || skip "python3's yaml is missing (Debian package python3-yaml)"
  equal "$(python3 -c '
import sys, yaml
pipeline = yaml.safe_load(open(sys.argv[1]))
print(pipeline["include"])
for name, value in sorted(pipeline.get("variables", {}).items()):
    print(name, value)' "$project/debian/salsa-ci.yml")" \
    "['https://salsa.debian.org/salsa-ci-team/pipeline/raw/master/recipes/debian.yml']
SALSA_CI_DISABLE_BUILD_PACKAGE_I386 0
SALSA_CI_DISABLE_CROSSBUILD_ARM64 0"
  # Each job's step, its first word, is one of debian.sh's steps.
  local steps step jobs
  steps=$(sed -n 's/^#   \([a-z]*\) .*/\1/p' "$project/scripts/debian.sh")
  jobs=$(sed -n '/^| Salsa CI job |/,/^$/p' "$project/docs/debian.md" | sed -n '3,$p')
  for job in build 'build i386' test-crossbuild-arm64 reprotest lintian autopkgtest blhc piuparts; do
    grep -q "^| \`$job\`" <<<"$jobs" || grep -q "^| .*\`$job\`.* |" <<<"$jobs" || { echo "no row for the job $job"; return 1; }
  done
  while read -r step; do
    grep -qx "$step" <<<"$steps" || { echo "docs/debian.md names a step $step that debian.sh has not"; return 1; }
  done < <(awk -F'|' 'NF > 3 && $3 ~ /`/ { print $3 }' <<<"$jobs" | grep -o '`[a-z]*' | tr -d '`')
}

@test "check-contents: refuses, with its usage, anything but a manifest file and a tree folder" {
  projects_packaging
  mkdir "$work/tree"
  : >"$work/manifest"
  local args
  while read -r args; do
    eval "run_script --apart bash \"\$project/debian/check-contents\" $args"
    status_is 2
    equal "$stderr" "usage: check-contents MANIFEST TREE"
    equal "$output" ""
  done <<EOF
""
"$work/manifest"
"$work/manifest" "$work/tree" "$work/tree"
"$work/manifest" "$work/tree" ""
"$work/tree" "$work/tree"
"$work/manifest" "$work/manifest"
"$work/missing" "$work/tree"
EOF
}

@test "window: a ZENDRITH_WAIT_SCALE that is not a number above 0 is refused before anything starts" {
  projects_packaging
  local scale
  recording_stand_in openbox "$work/started"
  recording_stand_in xvfb-run "$work/started"
  while read -r scale; do
    run_script env DISPLAY=:nowhere ZENDRITH_WAIT_SCALE="$scale" ZENDRITH_INSTALLED="$work" \
      AUTOPKGTEST_TMP="$tmp" bash "$project/debian/tests/window"
    status_is 2
    equal "$output" "ZENDRITH_WAIT_SCALE is $scale, not a positive number"
  done <<'EOF'
0
0.0
00
.0
-1
1e3
.
1.
two
1 2
EOF
  [ ! -e "$work/started" ] || { cat "$work/started"; return 1; }
  empty_folder "$tmp"
}

@test "debian/rules: a cross build's icon tool takes each of the build machine's own flags" {
  projects_packaging
  needs_tools make dpkg-architecture
  local build_arch host_arch
  build_arch=$(dpkg-architecture -qDEB_BUILD_ARCH)
  host_arch=arm64
  [ "$build_arch" != arm64 ] || host_arch=amd64
  # Each flag names itself and the machine it is for, which dpkg-buildflags
  # takes from DEB_HOST_ARCH.
  stand_in dpkg-buildflags '[ "$1" = --get ] || exit 2
echo "$2 for ${DEB_HOST_ARCH:?}"'
  run_script --apart dpkg-architecture -a "$host_arch" -f -c make -s -C "$project" -f debian/rules \
    --eval 'zendrith-flags: ; @printf "%s\n" "$$CPPFLAGS_FOR_BUILD" "$$CXXFLAGS_FOR_BUILD" "$$LDFLAGS_FOR_BUILD"' \
    zendrith-flags
  status_is 0
  equal "$output" "CPPFLAGS for $build_arch
CXXFLAGS for $build_arch
LDFLAGS for $build_arch"
}

@test "debian/control: every field is one that dpkg knows, at the debhelper level debhelper calls stable" {
  projects_packaging
  needs_tools perl dh_assistant python3
  # Official fields, or a packager's own (X-, XS-, XB-, XC-, XBS-...).
  run_script perl -MDpkg::Control::Info -MDpkg::Control::FieldsCore -e '
my $info = Dpkg::Control::Info->new($ARGV[0]);
my $bad = 0;
for my $stanza ($info->get_source(), $info->get_packages()) {
    for my $field (keys %$stanza) {
        next if field_is_official($field) or $field =~ /^X[SBC]*-/i;
        print "not a field dpkg knows: $field\n";
        $bad = 1;
    }
}
exit $bad;' "$project/debian/control"
  status_is 0
  local level
  level=$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
my $deps = deps_parse(Dpkg::Control::Info->new($ARGV[0])->get_source()->{"Build-Depends"}, build_dep => 1);
deps_iterate($deps, sub { print $_[0]->{version}, "\n" if $_[0]->{package} eq "debhelper-compat"; 1 });' \
    "$project/debian/control")
  equal "$level" "$(dh_assistant supported-compat-levels | python3 -c 'import json, sys; print(json.load(sys.stdin)["HIGHEST_STABLE_COMPAT_LEVEL"])')"
}

# Configures a copy of the project as the package build does (debian/rules'
# dh_auto_configure), in $work/src/obj-*, with the build profiles given.
rules_configure() { # profiles, then NAME=VALUE settings
  local profiles=$1
  shift
  [ -d "$work/src" ] || { copy_project "$work/src" && cp -a "$project/debian" "$work/src/"; }
  rm -rf "$work/src"/obj-*
  run_script env DEB_BUILD_PROFILES="$profiles" DEB_BUILD_OPTIONS="$profiles" "$@" \
    make -C "$work/src" -f debian/rules override_dh_auto_configure
}

@test "debian/control: each profile's Build-Depends bring every file its configure has the build use" {
  projects_packaging
  needs_tools dh dpkg apt-cache perl make
  local profiles missing
  for profiles in "" nocheck; do
    rules_configure "$profiles"
    status_is 0
    # The profile's Build-Depends with build-essential, and what they depend
    # on, installed here.
    local -A brought=()
    local package file owner build_depends link_files cmake_files
    mapfile -t build_depends < <(perl -MDpkg::Control::Info -MDpkg::Deps -e '
my $deps = deps_parse(Dpkg::Control::Info->new($ARGV[0])->get_source()->{"Build-Depends"}, build_dep => 1,
    reduce_restrictions => 1, build_profiles => [split / /, $ARGV[1]], reduce_arch => 1);
deps_iterate($deps, sub { print $_[0]->{package}, "\n"; 1 });' "$project/debian/control" "$profiles")
    while read -r package; do brought[$package]=1; done < <(
      apt-cache depends --recurse --important --installed build-essential "${build_depends[@]}" 2>/dev/null |
        grep -v '^ ')
    mapfile -t link_files < <(find "$work/src"/obj-* -name link.txt)
    mapfile -t cmake_files < <(git -C "$project" ls-files -- '*CMakeLists.txt' '*.cmake' | sed "s|^|$project/|")
    # What the build uses: cmake, the programs the project's CMake files
    # look for, and the libraries its link lines name. FindGLUT adds Xi and
    # Xmu wherever they are installed, which the linker drops unused.
    missing=$(cd "$work/src"/obj-* && {
      sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' CMakeCache.txt
      grep -ohE 'find_program\([A-Za-z_0-9]+' "${cmake_files[@]}" | sed 's/find_program(//' |
        while read -r variable; do sed -n "s/^$variable:FILEPATH=//p" CMakeCache.txt; done
      grep -ohE '/[^ ]+\.(so|a)( |$)' "${link_files[@]}" | sed 's/ $//' |
        grep -vxFf <(sed -n 's/^GLUT_\(Xi\|Xmu\)_LIBRARY:FILEPATH=//p' CMakeCache.txt)
    } | sort -u | while read -r file; do
      # A link (libglut.so, say) is the -dev package's; c++ is a link of
      # update-alternatives', which no package holds, to the compiler.
      owner=$({ dpkg -S "$file" || dpkg -S "$(readlink -f "$file")"; } 2>/dev/null | sed -n '1s/:.*//p') || true
      [ -z "$owner" ] || echo "$owner $file"
    done)
    missing=$(while read -r owner file; do
      [ -n "${brought[${owner%%:*}]:-}" ] || echo "$owner ($file)"
    done <<<"$missing")
    equal "$missing" ""
    unset brought
  done
}

@test "debian/rules: the package build that runs the tests fails to configure where they cannot be built" {
  projects_packaging
  needs_tools dh make
  # GoogleTest hidden from CMake, as on a machine without libgtest-dev.
  echo 'set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)' >"$work/no-gtest.cmake"
  rules_configure "" CMAKE_TOOLCHAIN_FILE="$work/no-gtest.cmake"
  status_is_not 0
  said "GoogleTest was not found, so the tests cannot be built"
  rules_configure nocheck CMAKE_TOOLCHAIN_FILE="$work/no-gtest.cmake"
  status_is 0
}

@test "debian/changelog: dpkg reads it without a complaint, and its latest entry is of the project's version" {
  projects_packaging
  needs_tools dpkg-parsechangelog
  run_script --apart dpkg-parsechangelog -l "$project/debian/changelog" -S Version
  status_is 0
  equal "$stderr" ""
  local version
  version=$(sed -n 's/^project(zendrith VERSION \([0-9.]*\) .*/\1/p' "$project/CMakeLists.txt")
  [ -n "$version" ]
  # A Debian revision after the upstream version: the source is not native.
  [[ $output == "$version"-+([0-9a-z.+~]) ]] || { echo "version $output, not $version-REVISION"; return 1; }
  equal "$(cat "$project/debian/source/format")" "3.0 (quilt)"
}

@test "debian/upstream/metadata: each field is one of DEP-12's, and the repository is the one debian/control names" {
  projects_packaging
  command -v python3 >/dev/null && python3 -c 'import yaml' 2>/dev/null || skip "python3's yaml is missing (Debian package python3-yaml)"
  run_script python3 -c '
import sys, yaml
# The fields of DEP-12 (https://dep-team.pages.debian.net/deps/dep12/).
known = {"Archive", "ASCL-Id", "Bug-Database", "Bug-Submit", "Cite-As", "Changelog", "Contact", "CPE",
         "Documentation", "Donation", "FAQ", "Funding", "Gallery", "Name", "Other-References", "Reference",
         "Registration", "Registry", "Repository", "Repository-Browse", "Screenshots", "Security-Contact",
         "Webservice"}
metadata = yaml.safe_load(open(sys.argv[1]))
for field in sorted(set(metadata) - known):
    print("not a field of DEP-12:", field)
control = {}
for line in open(sys.argv[2]):
    if line.startswith("Vcs-"):
        name, value = line.split(":", 1)
        control[name] = value.strip()
for field, vcs in ("Repository", "Vcs-Git"), ("Repository-Browse", "Vcs-Browser"):
    if metadata.get(field) != control.get(vcs):
        print(f"{field} is {metadata.get(field)}, {vcs} {control.get(vcs)}")
for field in "Bug-Database", "Repository", "Repository-Browse":
    if not str(metadata.get(field, "")).startswith("https://"):
        print(f"{field} is {metadata.get(field)}, not over https")
' "$project/debian/upstream/metadata" "$project/debian/control"
  status_is 0
  equal "$output" ""
}

@test "debian/copyright: machine-readable in the format's version 1.0, its fields the format's, every file of the source covered" {
  projects_packaging
  needs_tools python3
  run_script python3 -c '
import fnmatch, re, subprocess, sys
text = open(sys.argv[1]).read()
stanzas = [s for s in re.split(r"\n\s*\n", text.strip())]
def fields(stanza):
    found = {}
    for line in stanza.splitlines():
        if line[:1] not in (" ", "\t"):
            name, _, value = line.partition(":")
            found[name] = value.strip()
    return found
header, rest = fields(stanzas[0]), [fields(s) for s in stanzas[1:]]
if header.get("Format") != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    print("Format is", header.get("Format"))
allowed = {"header": {"Format", "Upstream-Name", "Upstream-Contact", "Source", "Disclaimer", "Comment",
                      "License", "Copyright", "Files-Excluded"},
           "files": {"Files", "Copyright", "License", "Comment"}, "license": {"License", "Comment"}}
for kind, stanza in [("header", header)] + [("files" if "Files" in s else "license", s) for s in rest]:
    for name in sorted(set(stanza) - allowed[kind]):
        print(f"{name} is no field of a {kind} stanza")
patterns = [p for s in rest if "Files" in s for p in s["Files"].split()]
sources = subprocess.run(["bash", sys.argv[2] + "/scripts/lib/release-files.sh", sys.argv[2]],
                         capture_output=True, text=True, check=True).stdout.split("\n")
for path in filter(None, sources):
    if not any(fnmatch.fnmatchcase(path, p) for p in patterns):
        print("no Files stanza covers", path)
' "$project/debian/copyright" "$project"
  status_is 0
  equal "$output" ""
}

@test "debian/rules: the package build's log, which blhc reads, holds each compile command and no rule messages to part it from its output" {
  projects_packaging
  needs_tools dh make c++
  rules_configure nocheck
  status_is 0
  run_script bash -c 'cd "$1" && dh_auto_build -- embed_icons' _ "$work/src"
  status_is 0
  grep -qE '^(/usr/bin/)?c\+\+ .* -c "?.*/tools/embed_icons\.cpp"?$' <<<"$output" || { echo "no compile command"; echo "$output"; return 1; }
  local messages
  # Make's note that a target is built stands apart from any command.
  messages=$(grep -E '^(\[ *[0-9]+%\] )?(Building|Linking|Scanning dependencies)' <<<"$output" || true)
  equal "$messages" ""
}

@test "debian/: each lintian override names a tag by lintian's own name for it, and the package's section is its desktop entry's main category" {
  projects_packaging
  local tag
  if command -v lintian-explain-tags >/dev/null; then
    # An old name is still explained, under the tag's present name.
    while read -r tag; do
      lintian-explain-tags "$tag" | grep -qE "^[EWIPX]: $tag\$" || { echo "lintian knows no tag $tag by that name"; return 1; }
    done < <(sed -n 's/^zendrith: \([a-z0-9-]*\).*/\1/p' "$project/debian/zendrith.lintian-overrides")
  fi
  # The freedesktop main categories that have a section of Debian's own.
  local -A section=([Graphics]=graphics [Game]=games [Development]=devel [Education]=education
    [Network]=net [Science]=science [AudioVideo]=video [Audio]=sound [Video]=video)
  local category main=
  for category in $(sed -n 's/^Categories=//p' "$project/data/zendrith.desktop" | tr ';' ' '); do
    [ -z "${section[$category]:-}" ] || { main=$category; break; }
  done
  [ -n "$main" ] || { echo "the desktop entry has no main category with a section of Debian's"; return 1; }
  equal "$(sed -n 's/^Section: //p' "$project/debian/control")" "${section[$main]}"
}
