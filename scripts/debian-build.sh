#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: debian-build.sh [OUTPUT]
# Builds the Debian package from the release tarball as a distribution's
# packager does: the tarball unpacked, a minimal debian/ written beside it
# (dh with the cmake build system, Debian's own flags, build type None), and
# dpkg-buildpackage -us -uc -b run by a user who is not root (nobody, when
# this runs as root), with no network, HOME=/nonexistent and no display. The
# whole test suite runs in dh_auto_test. The package it makes is then linted,
# and any lintian error or warning fails the build. The .deb is left in
# OUTPUT (build-debian/ in the project by default).
set -euo pipefail
# The opening comment is the usage: -h or --help prints it, and a wrong
# argument its first line, on standard error with status 2.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
usage_error() { sed -n '3{s/^# //p;q;}' "$0" >&2; exit 2; }
case "${1:-}" in -h | --help) usage; exit 0 ;; -*) usage_error ;; esac
[ $# -le 1 ] || usage_error

me=debian-build.sh
root=$(cd "$(dirname "$0")/.." && pwd)
output=${1:-$root/build-debian}
say() { echo "$me: $*" >&2; }

bash "$root/scripts/install-deps.sh" debian-build

version=$(sed -n 's/^project(zendrith VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
# The changelog's latest entry gives the package's date, and so, through
# dpkg-buildpackage, the SOURCE_DATE_EPOCH of the whole build.
signature=$(sed -n 's/^ -- .*>  //p' "$root/CHANGELOG" | sed -n 1p)
if [ -z "$version" ] || [ -z "$signature" ]; then
  say "cannot read the version from CMakeLists.txt or the date from CHANGELOG"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zendrith-debian-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The builder, when this runs as root, is nobody, who must pass every folder
# down to the build and own the build's own.
chmod 755 "$work"
builder=()
if [ "$(id -u)" -eq 0 ]; then
  folder=$work
  while [ "$folder" != / ]; do
    [ $((8#$(stat -c %a "$folder") & 1)) -eq 1 ] ||
      { say "TMPDIR: the builder (nobody) cannot pass $folder; set TMPDIR to a folder such as /tmp"; exit 1; }
    folder=$(dirname "$folder")
  done
  builder=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi

tarball=$work/zendrith_$version.orig.tar.gz
bash "$root/scripts/release-tarball.sh" "$root" "$work/zendrith-$version.tar.gz" >/dev/null
mv "$work/zendrith-$version.tar.gz" "$tarball"
mkdir "$work/area" "$work/tmp"
tar -xzf "$tarball" -C "$work/area"
source=$work/area/zendrith-$version
mkdir -p "$source/debian/source"

cat >"$source/debian/control" <<EOF
Source: zendrith
Section: graphics
Priority: optional
Maintainer: Zendrith maintainers <maintainers@zendrith.example.org>
Build-Depends: debhelper-compat (= 13), cmake, freeglut3-dev, libglu1-mesa-dev,
 libgl1-mesa-dev, libx11-dev, libpng-dev, libgtest-dev <!nocheck>,
 libxtst-dev <!nocheck>, xvfb <!nocheck>, x11-utils <!nocheck>,
 libgl1-mesa-dri <!nocheck>, bats <!nocheck>
Standards-Version: 4.6.2
Rules-Requires-Root: no
Homepage: https://zendrith.example.org/

Package: zendrith
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: small interactive 3-D scene viewer
 Zendrith opens one window and draws, with OpenGL in flat colours, a white
 floor, a magenta mushroom cap whose mesh resolution the user changes, and a
 green jointed figure whose top segment swings up and stretches.
 .
 The arrow keys orbit the eye around the scene.
EOF
# Debian's flags with all of its hardening; a nocheck build needs none of
# the test packages.
cat >"$source/debian/rules" <<'EOF'
#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all
%:
	dh $@ --buildsystem=cmake

override_dh_auto_configure:
	dh_auto_configure -- $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-DBUILD_TESTING=OFF)
EOF
chmod 755 "$source/debian/rules"
cat >"$source/debian/changelog" <<EOF
zendrith ($version-1) unstable; urgency=medium

  * Package of the release $version.

 -- Zendrith maintainers <maintainers@zendrith.example.org>  $signature
EOF
echo "3.0 (quilt)" >"$source/debian/source/format"
# A build of the release, not an upload to Debian's archive: it closes no
# request for the package.
echo "zendrith: initial-upload-closes-no-bugs" >"$source/debian/zendrith.lintian-overrides"
cp "$root/data/copyright" "$source/debian/copyright"
chmod -R a+rX "$work"
[ ${#builder[@]} -eq 0 ] || chown -R nobody:nogroup "$work/area" "$work/tmp"

# No network: as root a network namespace of its own, which nobody then
# enters; as a user, a user namespace with the same ids and no network.
offline=(unshare --net --)
[ "$(id -u)" -eq 0 ] || offline=(unshare --user --map-current-user --net --)
"${offline[@]}" true 2>/dev/null ||
  { say "cannot cut the build off from the network here (${offline[*]} failed)"; exit 1; }

echo "== dpkg-buildpackage -us -uc -b of zendrith $version-1, offline, as $(
  [ ${#builder[@]} -eq 0 ] && id -un || echo nobody)"
status=0
(cd "$source" && "${offline[@]}" "${builder[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/nonexistent LANG=C.UTF-8 TMPDIR="$work/tmp" DEB_BUILD_OPTIONS="parallel=$(nproc)" \
  dpkg-buildpackage -us -uc -b) || status=$?
[ "$status" -eq 0 ] || { say "dpkg-buildpackage failed (status $status)"; exit 1; }

deb=$(ls "$work/area/zendrith_$version-1_"*.deb)
echo "== lintian $(basename "$deb")"
# nobody may not be able to enter the folder this was started in.
report=$(cd "$work" && "${builder[@]}" env HOME=/nonexistent TMPDIR="$work/tmp" lintian --fail-on none \
  --pedantic --display-info "$deb" 2>&1) || { say "lintian failed to run:"; echo "$report" >&2; exit 1; }
echo "lintian: ${report:-no tags}"
if grep -E '^[EW]: ' <<<"$report" >/dev/null; then
  say "lintian found errors or warnings in the package"
  exit 1
fi
mkdir -p "$output"
cp "$deb" "$output/"
echo "$output/$(basename "$deb")"
