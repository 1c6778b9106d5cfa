#!/usr/bin/env bash
# A whole default run with one back-end: the score in the results dialog, a screenshot of the
# scene during the run, resident memory not growing from when the run is warm (10 s) to 90 s, exit
# code 0.
# Usage: full_run_test.sh opengl|direct3d
set -uo pipefail
source "$(dirname "$0")/lib.sh"
backend=$1
e2e_begin "full-run-$backend"
choice=()
[ "$backend" = direct3d ] && choice=("$ID_DIRECT3D")
# A leak is memory that grows. Runs of 10 minutes stayed within 0.7 MB of their size (Direct3D
# 386.0-386.7 MB, OpenGL 134.4-134.7 MB), while a leak of 1 kB a frame (15 to 25 frames a second
# here) grows by 1 MB or more in the minute measured. Memory that shrinks (the C library may still
# give back a buffer) is no fault.
max_growth_kb=1024
# From when resident memory is measured: once the run is warm. Wine's Direct3D on a busy machine
# still grows to its working set for up to about 20 s (seen: +66 MB from 10 s to 12 s, 64-bit
# too), so the build sets 30 for it.
warm=${KELVANE_E2E_WARM_SECONDS:-10}

# The drawing libraries take and give back buffers of several megabytes as frames pass, and the
# C library returns them to the system or keeps them as it sees fit, so resident memory swings by
# up to 20 MB from one moment to the next. Told to keep what it has, the C library leaves resident
# memory at its high-water mark, flat once the run is warm unless something really grows. With
# Direct3D it may still rise once by 2.4 MB, at a moment that varies from run to run (more often
# on a busy machine): memory that grows does so step after step, so the largest step is left out.
MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=4294967295 launch
start_run "${choice[@]}" || e2e_end
sleep_until 10
geometry=$(client_geometry "$MAIN_TITLE")
scene_shot run.png "$geometry"
sleep_until "$warm"
rss_at_10=$(rss_kb)
rss_samples="$warm $rss_at_10"
for ((at = warm + 2; at <= 90; at += 2)); do
  sleep_until "$at"
  rss_samples+=" $at $(rss_kb)"
done
rss_at_90=${rss_samples##* }
auto wait "$RESULT_TITLE" 60
waited=$?
if [ "$waited" -ne 0 ]; then
  # What the screen and the program showed then tells a hung run from a helper that failed.
  shot no-results.png
  fail "no results dialog within 150 s of Start (kelvane_auto wait: exit $waited after" \
    "$(since_start) s of the run; the program $(alive && echo runs || echo has ended);" \
    "its output: $(tail -n 3 "$out/program.log" 2>/dev/null | tr '\n' ' '))"
fi
elapsed=$(since_start)
score=$(auto text "$RESULT_TITLE" "$ID_RESULT_TEXT" | tr -d '\r')
shot results.png
auto click "$RESULT_TITLE" "$ID_START"
expect_clean_exit 10 "closing the results dialog"

growth=$((rss_at_90 - rss_at_10))
largest_step=$(echo $rss_samples | awk '{
    for (i = 4; i <= NF; i += 2) if ($i - $(i - 2) > top) top = $i - $(i - 2)
    print top + 0 }')
note "score: $score; results after $elapsed s; resident memory at $warm s ${rss_at_10} kB, at 90 s ${rss_at_90} kB"
note "resident memory, time (s) and kB: $rss_samples; largest step $largest_step kB"
printf '%s\t%s\t%s\t%s\t%s\n' "$backend" "$score" "$elapsed" "$rss_at_10" "$rss_at_90" \
  >"$out/figures.tsv"
check "the results dialog holds one score text ('$score')" \
  grep -qxE '[0-9]+(\.[0-9]+)?(e\+[0-9]+)?K lines/sec' <<<"$score"
check "the results came at the end of the 100 s ($elapsed s)" at_least "$elapsed" 99
check "the results came without delay ($elapsed s)" at_least 115 "$elapsed"
check "resident memory did not grow ($growth kB from $warm s to 90 s, $largest_step kB of it in one step)" \
  [ "$((growth - largest_step))" -lt "$max_growth_kb" ]

if valid_geometry "$geometry"; then
  check_scene "$out/run.png" "$geometry"
else
  fail "the scene could not be checked: no client rectangle of the main window ('$geometry')"
fi
e2e_end
