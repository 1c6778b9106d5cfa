#!/usr/bin/env bash
# The options dialog: what it opens with, its groups following their boxes, and every way of
# leaving it without a run (Esc, its close box, both boxes cleared then Start).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin options

# opened: the program is started and its options dialog is up.
opened() {
  launch
  auto wait "$OPTIONS_TITLE" 60 || { fail "$1: the options dialog did not show"; return 1; }
}

opened "first look" && {
  for id in $ID_PHYSICS_ON $ID_GRAPHICS_ON $ID_REFERENCE $ID_OPENGL; do
    check "control $id is ticked" [ "$(auto checked "$OPTIONS_TITLE" "$id" | tr -d '\r')" = 1 ]
  done
  check "the main window waits behind the dialog" auto exists "$MAIN_TITLE"
  check "the main window is disabled meanwhile" auto disabled "$MAIN_TITLE"
  shot options.png
  auto click "$OPTIONS_TITLE" "$ID_GRAPHICS_ON"
  check "clearing the drawing box disables OpenGL" auto disabled "$OPTIONS_TITLE" "$ID_OPENGL"
  check "... and Direct3D" auto disabled "$OPTIONS_TITLE" "$ID_DIRECT3D"
  auto click "$OPTIONS_TITLE" "$ID_GRAPHICS_ON"
  check "ticking it again enables OpenGL" auto enabled "$OPTIONS_TITLE" "$ID_OPENGL"
  auto click "$OPTIONS_TITLE" "$ID_PHYSICS_ON"
  check "clearing the physics box disables C言語" auto disabled "$OPTIONS_TITLE" "$ID_REFERENCE"
  auto click "$OPTIONS_TITLE" "$ID_PHYSICS_ON"
  check "ticking it again enables C言語" auto enabled "$OPTIONS_TITLE" "$ID_REFERENCE"
  auto key "$OPTIONS_TITLE" Escape
  expect_clean_exit 10 "Esc in the options dialog"
  check "Esc: no results dialog" [ "$saw_result" = 0 ]
}

opened "close box" && {
  auto closebox "$OPTIONS_TITLE"
  expect_clean_exit 10 "the options dialog's close box"
  check "close box: no results dialog" [ "$saw_result" = 0 ]
}

opened "both cleared" && {
  auto click "$OPTIONS_TITLE" "$ID_PHYSICS_ON"
  auto click "$OPTIONS_TITLE" "$ID_GRAPHICS_ON"
  auto click "$OPTIONS_TITLE" "$ID_START"
  expect_clean_exit 10 "both boxes cleared, then Start"
  check "both cleared: no results dialog" [ "$saw_result" = 0 ]
}

e2e_end
