#!/usr/bin/env bash
# Runs a Windows program under the test Wine prefix and display (see scripts/test-env.sh).
: "${WINEPREFIX:?run under scripts/test-env.sh, which sets WINEPREFIX and DISPLAY}"
source "$(dirname "$0")/wine-env.sh"
wine_env "$WINEPREFIX"
exec wine "$@"
