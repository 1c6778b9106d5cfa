#!/usr/bin/env bash
# A back-end that cannot be set up on this display: its message box with an OK button, then
# exit code 0 and no results dialog; unattended, no box, the message on the standard error stream
# and in the result file, exit code 3.
# Usage: setup_failure_test.sh no-glx|eight-bit BACKEND...
#   no-glx: an X server without GLX; eight-bit: a palette-indexed 8-bit X server.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
display=$1
shift
case $display in
  no-glx) e2e_begin "$display" -screen 0 1024x768x24 -extension GLX ;;
  eight-bit) e2e_begin "$display" -screen 0 1024x768x8 ;;
  *) echo "unknown display $display" >&2; exit 2 ;;
esac

for backend in "$@"; do
  choice=() message=$OPENGL_FAILED
  [ "$backend" = direct3d ] && choice=("$ID_DIRECT3D") message=$DIRECT3D_FAILED
  launch
  start_run "${choice[@]}" || continue
  if auto wait "$BOX_TITLE" 30; then
    shot "$backend-message.png"
    text=$(box_text "$BOX_TITLE")
    check "$backend: the message reads '$message' (got '$text')" [ "$text" = "$message" ]
    buttons=$(auto controls "$BOX_TITLE" | tr -d '\r' | awk -F '\t' '$2 == "Button" { print $3 }')
    check "$backend: the box has just an OK button (got: $(echo $buttons))" [ "$buttons" = OK ]
    auto click "$BOX_TITLE" 1
  else
    fail "$backend: no message box '$BOX_TITLE'"
  fi
  expect_clean_exit 10 "$backend on a $display display, after OK"
  check "$backend: no results dialog" [ "$saw_result" = 0 ]
done

# Unattended, the same message goes to the standard error stream and into the result file; no box
# waits for a click, and the exit code says the set-up failed.
for backend in "$@"; do
  message=$OPENGL_FAILED
  [ "$backend" = direct3d ] && message=$DIRECT3D_FAILED
  file=$out/$backend-result.json
  wine "$KELVANE_EXE" --graphics "$backend" --result "$file" </dev/null >/dev/null \
    2>"$out/$backend-stderr.txt" &
  app=$!
  saw_box=0
  while alive; do auto exists "$BOX_TITLE" && { saw_box=1; break; }; done
  await_exit 30
  check "$backend unattended: exit code 3 (got ${exit_code:-none})" [ "${exit_code:-}" = 3 ]
  check "$backend unattended: no message box" [ "$saw_box" = 0 ]
  check "$backend unattended: the message on the standard error stream" \
    grep -qxF "GLKelvane: $message" "$out/$backend-stderr.txt"
  check "$backend unattended: the message in the result file" python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(not (r["status"] == "error" and r["error"] == sys.argv[2] and "score" not in r))' \
    "$file" "$message"
done
e2e_end
