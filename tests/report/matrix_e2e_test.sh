#!/usr/bin/env bash
# The matrix end to end with short runs of the real program (scripts/run.sh --matrix): on a
# 24-bit display every configuration completes; on an 8-bit one the drawing back-ends fail with
# their messages and the runs without graphics still complete; with REPEAT each configuration
# runs that many times, round robin. check_matrix.py has the checks (report.html in Chromium too).
# Usage: matrix_e2e_test.sh normal|eight-bit SECONDS [REPEAT]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
display=$1 seconds=$2 repeat=${3:-1}
case $display in
  normal) e2e_begin "matrix-$display${3:+-repeat$3}"; failing="" cause="" ;;
  # Neither OpenGL nor Direct3D sets up on a palette-indexed display under Wine.
  eight-bit)
    e2e_begin "matrix-$display" -screen 0 1024x768x8
    failing=opengl,direct3d cause="the display has 8 bits per pixel"
    ;;
  *) echo "unknown display $display" >&2; exit 2 ;;
esac

wine "$KELVANE_EXE" --help >"$out/usage.txt" 2>&1 </dev/null
KELVANE_WINEPREFIX=$WINEPREFIX KELVANE_REPORT_ROOT=$out/reports KELVANE_RUN_LOCK=$out/run.lock \
  "$here/../../scripts/run.sh" --matrix --seconds "$seconds" --repeat "$repeat" >"$out/matrix.out" 2>&1
code=$?
cat "$out/matrix.out"
check "the matrix ends with exit code 0 (got $code)" [ "$code" -eq 0 ]
folder=$(sed -n 's|^report: \(.*\)/report\.md .*|\1|p' "$out/matrix.out")
if [ -n "$folder" ] && [ -d "$folder" ]; then
  /usr/bin/python3 "$here/check_matrix.py" "$folder" "$out/matrix.out" "$seconds" \
    --usage "$out/usage.txt" --failing "$failing" --cause "$cause" --repeat "$repeat" ||
    fail "the matrix's checks (above)"
else
  fail "no report folder printed"
fi
check "no GLKelvane.exe left" [ "$(auto processes GLKelvane.exe | tr -d '\r')" = 0 ]
e2e_end
