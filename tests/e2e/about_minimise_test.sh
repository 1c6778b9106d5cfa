#!/usr/bin/env bash
# During one run: the About box from the system menu stops the steps while it is open and closes
# with Esc; minimised, the window shows its icon and the run goes on; the run still ends at its
# end with its results dialog. The run is chosen on the command line and lasts 25 s.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_begin about-minimise

# The run needs to last only past the minimised checks.
run_seconds=25
start_chosen_run --graphics opengl --seconds "$run_seconds" || e2e_end
sleep_until 5

# The About item is the last of the system menu: open the menu, go up once, pick it.
auto key "$MAIN_TITLE" Alt+Space
sleep 0.5
auto key "$MAIN_TITLE" Up
sleep 0.3
shot system-menu.png
auto key "$MAIN_TITLE" Return
if auto wait "$ABOUT_TITLE" 5; then
  check "the main window is disabled under the About box" \
    auto disabled "$MAIN_TITLE"
  region=$(uncovered_geometry "$MAIN_TITLE" "$ABOUT_TITLE")
  sleep 0.5
  shot about-1.png
  # The icon sits at the left of the box, before the text.
  icon_strip=$(auto rect "$ABOUT_TITLE" | tr -d '\r' | awk '{ printf "50x%d+%d+%d\n", $8 - $6, $5, $6 }')
  icon_ink=$(fraction "$out/about-1.png" "$icon_strip" '#1e2a6a' 12%)
  check "the About box shows the program's icon (strand blue: $icon_ink)" at_least "$icon_ink" 0.05
  cpu_before=$(cpu_seconds)
  sleep 2
  shot about-2.png
  cpu_paused=$(calc "$(cpu_seconds) - $cpu_before")
  still=$(changed_pixels "$out/about-1.png" "$out/about-2.png" "$region")
  check "the scene stands still under the About box ($still pixels changed in $region)" \
    [ "$still" -eq 0 ]
  check "the program idles under the About box (${cpu_paused} s of processor in 2 s)" \
    at_least 0.3 "$cpu_paused"
  auto key "$ABOUT_TITLE" Escape
  check "Esc closes the About box" auto gone "$ABOUT_TITLE" 5
  region=$(client_geometry "$MAIN_TITLE")
  shot after-about-1.png
  sleep 1
  shot after-about-2.png
  moved=$(changed_pixels "$out/after-about-1.png" "$out/after-about-2.png" "$region")
  check "the run goes on after the About box ($moved pixels changed)" [ "$moved" -gt 100 ]
else
  fail "the system menu's About item opened no About box"
fi

sleep_until 15
auto syscommand "$MAIN_TITLE" "$SC_MINIMIZE"
sleep 1
check "the window is minimised" auto iconic "$MAIN_TITLE"
auto redraw "$MAIN_TITLE"   # paints while iconic
cpu_before=$(cpu_seconds)
sleep 3
cpu_minimised=$(calc "$(cpu_seconds) - $cpu_before")
shot minimised.png
check "the run goes on while minimised (${cpu_minimised} s of processor in 3 s)" \
  at_least "$cpu_minimised" 0.3
# The minimised window is a bar with the window's small icon at its left: our icon's dark blue
# strands, not the system's default icon.
bar=$(auto rect "$MAIN_TITLE" | tr -d '\r' | awk '{ printf "%dx%d+%d+%d\n", 24, $4 - $2, $1, $2 }')
icon_ink=$(fraction "$out/minimised.png" "$bar" '#1e2a6a' 12%)
check "the minimised window shows the program's icon (strand blue: $icon_ink)" \
  at_least "$icon_ink" 0.04

if auto wait "$RESULT_TITLE" $((run_seconds + 10)); then
  elapsed=$(since_start)
  score=$(auto text "$RESULT_TITLE" "$ID_RESULT_TEXT" | tr -d '\r')
  note "score: $score; results after $elapsed s"
  check "the run still ends at $run_seconds s ($elapsed s)" at_least "$elapsed" $((run_seconds - 1))
  check "... and not much later ($elapsed s)" at_least $((run_seconds + 15)) "$elapsed"
  check "the results dialog holds a score ('$score')" grep -qE 'K lines/sec$' <<<"$score"
  shot results.png
  auto key "$RESULT_TITLE" Escape
else
  fail "no results dialog while minimised"
fi
expect_clean_exit 10 "closing the results dialog"
e2e_end
