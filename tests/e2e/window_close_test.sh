#!/usr/bin/env bash
# The main window closed (WM_CLOSE, as an end task or a log-off sends it) while a modal window of
# the run is up: the options dialog, the OpenGL failure box, or the results dialog. The program
# ends with code 0, without a crash and without a process left.
# Usage: window_close_test.sh options|failure-box|results
set -uo pipefail
source "$(dirname "$0")/lib.sh"
during=$1
case $during in
  options | results) e2e_begin "close-during-$during" ;;
  # An X server without GLX: the OpenGL set-up fails and its box comes up.
  failure-box) e2e_begin "close-during-$during" -screen 0 1024x768x24 -extension GLX ;;
  *) echo "unknown modal window $during" >&2; exit 2 ;;
esac

# The results come at the end of a run: a run of 2 s gets there soonest.
if [ "$during" = results ]; then launch --seconds 2; else launch; fi
case $during in
  options)
    modal=$OPTIONS_TITLE
    auto wait "$modal" 60 || fail "the options dialog did not show"
    ;;
  failure-box)
    modal=$BOX_TITLE
    start_run && { auto wait "$modal" 30 || fail "no message box '$modal'"; }
    ;;
  results)
    modal=$RESULT_TITLE
    start_run && { auto wait "$modal" 30 || fail "no results dialog"; }
    ;;
esac
if auto exists "$modal"; then
  shot "$during.png"
  check "the main window is there behind '$modal'" auto exists "$MAIN_TITLE"
  auto close "$MAIN_TITLE"
  expect_clean_exit 10 "WM_CLOSE to the main window during '$modal'"
  check "'$modal' went with the main window" auto gone "$modal" 0
  grep -q "Unhandled" "$out/program.log" && fail "the program crashed: $(grep -m1 Unhandled "$out/program.log")"
fi
e2e_end
