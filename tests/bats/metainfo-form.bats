#!/usr/bin/env bats
# SPDX-License-Identifier: MIT
# The metainfo takes the form that the AppStream it is built with reads,
# whatever the language of the build: with an appstreamcli stood in for that
# answers in German wherever LANGUAGE or a locale asks for it, as Debian 12's
# does, a configure under LANGUAGE=de still finds 0.16 and writes
# <developer_name>, and one of 1.0 <developer>.

# shellcheck source=tests/bats/helper.bash
. "$BATS_TEST_DIRNAME/helper.bash"

setup() {
  command -v cmake >/dev/null || skip "cmake is missing (Debian package cmake)"
  helper_setup
}

teardown() {
  helper_teardown
}

# The metainfo that a configure under LANGUAGE=de writes, with an AppStream
# of the version given.
configured_metainfo() { # version
  # shellcheck disable=SC2016 # the stand-in expands them
  stand_in appstreamcli 'if [ -n "${LANGUAGE:-}" ] || [ "${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}}" != C ]; then
  echo "AppStream-Version: '"$1"'"
else
  echo "AppStream version: '"$1"'"
fi'
  run_script env LANGUAGE=de LC_ALL=de_DE.UTF-8 cmake -S "$project" -B "$work/build" -DBUILD_TESTING=OFF \
    -DAPPSTREAMCLI="$stand_ins/appstreamcli"
  status_is 0
  cat "$work/build/data/org.example.zendrith.metainfo.xml"
}

@test "under LANGUAGE=de: 0.16 gives <developer_name>, 1.0 <developer>" {
  local metainfo
  metainfo=$(configured_metainfo 0.16.1)
  [[ $metainfo == *"<developer_name>The Zendrith authors</developer_name>"* ]] || { echo "$metainfo"; return 1; }
  rm -rf "$work/build"
  metainfo=$(configured_metainfo 1.0.2)
  [[ $metainfo == *'<developer id="org.example.zendrith">'* && $metainfo != *"<developer_name>"* ]] ||
    { echo "$metainfo"; return 1; }
}
