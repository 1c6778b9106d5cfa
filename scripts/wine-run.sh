#!/usr/bin/env bash
# Runs a Windows program under the test Wine prefix and display (see scripts/test-env.sh).
export LANG=C.UTF-8
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
: "${WINEPREFIX:?run under scripts/test-env.sh, which sets WINEPREFIX and DISPLAY}"
export WINEPREFIX
exec wine "$@"
