#!/usr/bin/env bash
# Builds the Windows program (if needed) and runs it under Wine. With a display the user drives
# it; without one it runs on a virtual display with the options shown, prints the score line and
# keeps a screenshot taken during the run (build/run-screenshot.png).
set -uo pipefail
# Every configuration one after another, as a table and a chart (scripts/matrix.sh).
[ "${1:-}" = --matrix ] && { shift; exec "$(dirname "$0")/matrix.sh" "$@"; }
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/install-deps.sh || exit 1

exe=build/win64/app/GLKelvane.exe
auto=build/win64/tests/e2e/kelvane_auto.exe
prefix=$root/build/win64/run-prefix
shot=$root/build/run-screenshot.png

cmake --preset win64 >/dev/null || exit 1
cmake --build --preset win64 --target GLKelvane kelvane_auto >/dev/null || {
  echo "run.sh: build failed; see: cmake --build --preset win64" >&2
  exit 1
}
scripts/wine-prefix.sh "$prefix" || exit 1

source scripts/wine-env.sh
wine_env "$prefix"

if [ -n "${DISPLAY:-}" ]; then
  exec wine "$exe"
fi

main_title="GL Kelvane 1.1 3DN SSE"
say() { echo "run.sh: $*" >&2; }
auto() { wine "$auto" "$@"; }

start_xvfb /dev/null

app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  stop_xvfb
}
trap finish EXIT
warm_wine

wine "$exe" </dev/null &
app=$!
auto wait "測定項目" 120 || { say "the options dialog did not show"; exit 1; }
auto click "測定項目" 1 || exit 1
auto wait "$main_title" 10 || exit 1
say "running for 100 seconds on display $DISPLAY"
sleep 10
import -window root "$shot" && say "screenshot: $shot"
# The program names its message boxes after itself; one means the set-up failed.
for ((waited = 0; ; waited++)); do
  auto exists "測定結果" && break
  if auto exists GLKelvane; then
    say "the program reports: $(auto text GLKelvane 65535 | tr -d '\r')"
    auto key GLKelvane Return
  fi
  if ! kill -0 "$app" 2>/dev/null || [ "$waited" -ge 200 ]; then
    say "the run ended without its results dialog"
    exit 1
  fi
  sleep 1
done
score=$(auto text "測定結果" 1001 | tr -d '\r')
auto click "測定結果" 1
wait "$app"
status=$?
app=""
echo "$score"
exit "$status"
