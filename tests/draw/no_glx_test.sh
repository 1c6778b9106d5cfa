#!/usr/bin/env bash
# Runs a program on an X server without GLX, in a copy of the test Wine prefix of its own.
# Usage: no_glx_test.sh PROGRAM COPY   (KELVANE_PREFIX: the prefix to copy; ctest sets it)
set -uo pipefail
program=$1
copy=$2
source "$(dirname "$0")/../../scripts/wine-env.sh"
: "${KELVANE_PREFIX:?the prefix to copy}"
# One display per prefix, so a copy of its own, gone with the test (a copy takes seconds and
# 1.3 GB that the build tree need not keep).
guard_begin
guard_remove "$copy"
copy_prefix "$KELVANE_PREFIX" "$copy" || exit 1
start_xvfb /dev/null -screen 0 1024x768x24 -extension GLX || exit 1
wine_env "$copy" "${KELVANE_WINEARCH:-win64}"
guard_prefix "$copy"
timeout 60 wine "$program" </dev/null
