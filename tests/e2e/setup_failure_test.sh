#!/usr/bin/env bash
# A back-end that cannot be set up on this display: its message box with an OK button, then
# exit code 0 and no results dialog.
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
e2e_end
