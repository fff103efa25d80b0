#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: run.sh [GLUT OPTIONS]
# Installs the packages the viewer needs to run (install-deps.sh run), builds
# the viewer in build-viewer/ and opens it on the display that it will use:
# the one that -display names, else DISPLAY. There the viewer runs apart
# from the terminal, what it prints (its keys) passed on printable, and this
# script ends with its status: where no X server answers, at once with GLUT's
# message and status 1; Ctrl-C ends both. With no
# display named at all, it runs the viewer in a virtual X server instead,
# saves a screenshot of its first frames, prints where and exits 0; a
# picture that shows nothing of the scene is no screenshot, and ends it with
# status 1. The arguments go to the viewer, which passes them to GLUT (its
# own options, such as -display host:0); -h or --help, as the first, prints
# this instead.
set -euo pipefail
# The opening comment is the usage, printed before GLUT could see -h.
usage() { sed -n '3,/^[^#]/s/^# \{0,1\}//p' "$0"; }
case "${1:-}" in -h | --help) usage; exit 0 ;; esac

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
build="$root/build-viewer"

# What a tool says is shown, printable, only where its step fails.
log=$(mktemp)
viewer=''
# Only what this script started is ended here, and waited for.
trap 'kill $viewer 2>/dev/null || true; [ -z "${xvfb_lib:-}" ] || stop_xvfb; wait 2>/dev/null; rm -f "$log"' EXIT
failed() { # what failed
  echo "run.sh: $1" >&2
  [ ! -s "$log" ] || printable <"$log" | sed 's/^/  /' >&2
  exit 1
}
# shellcheck source=scripts/lib/apart.sh
. "$root/scripts/lib/apart.sh"
quietly() { apart "$@" >>"$log" 2>&1; }

# It keeps the terminal, for sudo's password.
"$root/scripts/install-deps.sh" run
# Its own folder, without the tests, which neither build/ nor it undoes.
echo "Building the viewer in $build (its output is shown only if it fails)"
started=$SECONDS
quietly cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ||
  failed "configuring the viewer in $build failed:"
quietly cmake --build "$build" -j"$(nproc)" --target zendrith ||
  failed "building the viewer in $build failed:"
echo "Built the viewer in $((SECONDS - started)) s: $build/zendrith"

# GLUT opens the display that its -display names (or refuses a -display
# with nothing after it), else DISPLAY's.
named=${DISPLAY:+yes}
for argument; do [ "$argument" != -display ] || named=yes; done
if [ -n "$named" ]; then
  rm -f "$log"
  trap - EXIT
  status=0
  apart_shown "$build/zendrith" "$@" || status=$?
  exit "$status"
fi

echo "No display to open a window on (no -display given, and DISPLAY empty or not set): running Zendrith in a virtual X server and saving a screenshot instead. To see the window, run this from a desktop session, or with DISPLAY or -display naming a running X server."
# shellcheck source=scripts/lib/xvfb.sh
. "$root/scripts/lib/xvfb.sh"
start_xvfb
setsid "$build/zendrith" "$@" >>"$log" 2>&1 </dev/null &
viewer=$!
window=''
await_window "$viewer" || failed "$window:"
shot="$build/zendrith-screenshot.png"
# The first frame can come well after the window: until the picture shows
# more than the clear colour and the floor's lines (the cap and the figure
# come in the same frame), it is taken again, for as long as the window was
# waited for.
limit='' limit_said=''
scaled_wait limit "$window_wait" || exit 2
deadline=$((SECONDS + limit))
while :; do
  rm -f "$shot"
  quietly import -window "$window" "$shot" || true
  colours=$(setsid identify -format %k "$shot" 2>>"$log" </dev/null) || colours=0
  [ "$colours" -le 2 ] || break
  [ "$SECONDS" -lt "$deadline" ] || {
    rm -f "$shot"
    failed "the viewer's window showed nothing of the scene within $limit_said; no screenshot"
  }
  sleep 0.5
done
echo "Screenshot saved: $shot"
