# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts and tests that wait for a window, a server or a
# process. Every such wait multiplies its limit by one factor from the
# environment, ZENDRITH_WAIT_SCALE: a decimal number above 0, such as 4 or
# 2.5, which slow or emulated runs set; 1 where it is unset or empty.

# scaled_wait VARIABLE SECONDS: sets VARIABLE to SECONDS (a whole number)
# times the factor, rounded up to whole seconds, and VARIABLE_said to the
# words for a wait that ran out, as "300 s (120 s times ZENDRITH_WAIT_SCALE
# 2.5)". Fails with status 2, saying why, where the factor is no such number.
# Bash counts in integers, so the factor is read to six places.
scaled_wait() {
  local scale=${ZENDRITH_WAIT_SCALE:-1} millionths=0 fraction
  if [[ $scale =~ ^([0-9]*)\.?([0-9]*)$ ]] && [ "$scale" != . ]; then
    fraction=${BASH_REMATCH[2]}000000
    millionths=$((10#${BASH_REMATCH[1]:-0} * 1000000 + 10#${fraction:0:6}))
  fi
  if [ "$millionths" -eq 0 ]; then
    echo "ZENDRITH_WAIT_SCALE is \"$scale\", not a number above 0 (such as 1, 4 or 2.5)" >&2
    return 2
  fi
  printf -v "$1" %s $((($2 * millionths + 999999) / 1000000))
  printf -v "$1_said" '%s s (%s s times ZENDRITH_WAIT_SCALE %s)' "${!1}" "$2" "$scale"
}
