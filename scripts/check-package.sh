#!/usr/bin/env bash
# Installs the viewer from a configured and built CMake build folder, first
# with cmake --install into a temporary prefix and then as the Debian package
# that CPack makes, and runs each installed program under a virtual X server
# for a few seconds. The package is installed on this machine (as root, or
# through sudo) and removed again afterwards.
#   check-package.sh BUILD_FOLDER
set -euo pipefail

build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "needs root or sudo to install the package; skipped"; exit 77; }
  sudo=(sudo -n)
fi
. "$root/scripts/xvfb.sh"
work=$(mktemp -d)
viewer=
installed_by_us=
cleanup() {
  kill $viewer ${xvfb_pid:-} 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "$installed_by_us" ] && "${sudo[@]}" dpkg -r zendrith >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb

# Runs an installed viewer for three seconds: it must open its window, print
# its help and still be running.
runs_for_a_while() {
  "$1" >"$work/out" 2>"$work/err" &
  viewer=$!
  zendrith_window >/dev/null
  sleep 3
  kill -0 "$viewer" || { echo "$1 ended early"; cat "$work/err"; return 1; }
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
  viewer=
  [ "$(head -n 1 "$work/out")" = "Arrow keys control viewpoint." ] || { echo "$1 printed no help"; return 1; }
  [ ! -s "$work/err" ] || { echo "$1 wrote to standard error:"; cat "$work/err"; return 1; }
  echo "ran $1"
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/zendrith share/man/man1/zendrith.1 share/applications/zendrith.desktop \
  share/icons/hicolor/scalable/apps/zendrith.svg; do
  [ -f "$prefix/$file" ] || { echo "cmake --install put no $file"; exit 1; }
done
runs_for_a_while "$prefix/bin/zendrith"

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/zendrith_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "package depends on: $depends"
for library in libglut libglu libopengl0 libglx0; do
  [[ "$depends" == *"$library"* ]] || { echo "the package does not depend on $library"; exit 1; }
done
if dpkg-query -W -f='${Status}' zendrith 2>/dev/null | grep -q 'install ok installed'; then
  echo "zendrith is already installed on this machine; not touching it"
  exit 1
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }
installed_by_us=yes
runs_for_a_while /usr/bin/zendrith
man -l /usr/share/man/man1/zendrith.1 >/dev/null
