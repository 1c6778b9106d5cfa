# Shared steps of the end-to-end tests: a private Wine prefix and X server per test, launching
# GLKelvane.exe, driving it through kelvane_auto.exe, screenshots and their statistics.
# Sourced by the test scripts; ctest gives them the prefix to copy (KELVANE_PREFIX).

MAIN_TITLE="GL Kelvane $(cat "$(dirname "${BASH_SOURCE[0]}")/../../VERSION") 3DN SSE"
OPTIONS_TITLE="測定項目"
RESULT_TITLE="測定結果"
ABOUT_TITLE="Morvelのﾊﾞｰｼﾞｮﾝ情報"
BOX_TITLE="GLKelvane"   # message boxes carry the program's name
OPENGL_FAILED="OpenGLの初期化に失敗しました"
DIRECT3D_FAILED="Direct3Dの初期化に失敗しました"
# Control ids: the options dialog's, the results dialog's edit box, a message box's text.
ID_START=1 ID_PHYSICS_ON=1003 ID_GRAPHICS_ON=1004 ID_REFERENCE=1005 ID_OPENGL=1008
ID_DIRECT3D=1009 ID_RESULT_TEXT=1001 ID_BOX_TEXT=65535
SC_MINIMIZE=0xF020

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-env.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"
app=""

# e2e_begin NAME [XVFB SCREEN ARGS...]: a copy of the test prefix and an X server of its own, so
# that no other test's windows or keys get in the way. The test's files stay in $out. However
# the test ends (even killed by ctest), its programs, its server and X server end, and the copy
# goes.
e2e_begin() {
  local name=$1
  shift
  : "${KELVANE_PREFIX:?the prefix to copy}" "${KELVANE_EXE:?}" "${KELVANE_AUTO:?}"
  out=$KELVANE_E2E_OUT/$name
  rm -rf "$out"
  mkdir -p "$out"
  guard_begin
  guard_remove "$out/prefix"
  copy_prefix "$KELVANE_PREFIX" "$out/prefix" || exit 1
  wine_env "$out/prefix" "${KELVANE_WINEARCH:-win64}"
  start_xvfb "$out/xvfb.log" "$@" || exit 1
  warm_wine
  note "prefix $WINEPREFIX, display $DISPLAY"
}

# e2e_end: the verdict of the whole script.
e2e_end() {
  if [ "$failures" -eq 0 ]; then
    note "all checks passed"
    exit 0
  fi
  note "$failures check(s) failed; files in $out"
  exit 1
}

auto() { wine "$KELVANE_AUTO" "$@" </dev/null; }

# launch [ARG...]: starts the program with the arguments; $app is the Wine process that runs it
# (its /proc is the program's).
launch() {
  wine "$KELVANE_EXE" "$@" </dev/null >>"$out/program.log" 2>&1 &
  app=$!
  launched_at=$(date +%s.%N)
}

# start_run [CONTROL...]: in the options dialog, clicks the given controls, then Start.
start_run() {
  auto wait "$OPTIONS_TITLE" 60 || { fail "the options dialog did not show"; return 1; }
  local id
  for id in "$@"; do auto click "$OPTIONS_TITLE" "$id"; done
  auto click "$OPTIONS_TITLE" "$ID_START"
  auto gone "$OPTIONS_TITLE" 10 || { fail "the options dialog did not close"; return 1; }
  started_at=$(date +%s.%N)
}

# start_chosen_run ARGUMENTS...: launches a run chosen on the command line, which shows no
# options dialog; the main window's showing counts as Start.
start_chosen_run() {
  launch "$@"
  auto wait "$MAIN_TITLE" 60 || { fail "the main window did not show"; return 1; }
  started_at=$(date +%s.%N)
}

# since_start: seconds since Start was pressed.
since_start() { calc "$(date +%s.%N) - $started_at"; }

# sleep_until SECONDS: sleeps until that long after Start.
sleep_until() {
  local left
  left=$(calc "$1 - ($(date +%s.%N) - $started_at)")
  at_least "$left" 0 && sleep "$left"
}

alive() { [ -n "$app" ] && kill -0 "$app" 2>/dev/null; }

# await_exit SECONDS: waits for the program to end; sets $exit_code (empty if it did not end),
# $exit_after (seconds it took) and $saw_result (1 if a results dialog showed up meanwhile).
await_exit() {
  local deadline since
  since=$(date +%s.%N)
  deadline=$(calc "$since + $1")
  exit_code=""
  saw_result=0
  while alive; do
    at_least "$(date +%s.%N)" "$deadline" && return 1
    auto exists "$RESULT_TITLE" && saw_result=1
    sleep 0.05
  done
  wait "$app"
  exit_code=$?
  app=""
  exit_after=$(calc "$(date +%s.%N) - $since")
}

# expect_clean_exit SECONDS WHAT: the program ends within the time with code 0, no process of
# it is left in the prefix.
expect_clean_exit() {
  if ! await_exit "$1"; then
    fail "$2: the program did not end within $1 s"
    kill -9 "$app" 2>/dev/null
    app=""
    return
  fi
  check "$2: exit code 0 (got $exit_code after $exit_after s)" [ "$exit_code" -eq 0 ]
  check "$2: no GLKelvane.exe left" [ "$(auto processes GLKelvane.exe | tr -d '\r')" = 0 ]
}

# box_text TITLE: the text of the message box with that title.
box_text() { auto text "$1" "$ID_BOX_TEXT" | tr -d '\r'; }

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app/status"; }

shot() { import -window root "$out/$1"; }

# client_geometry TITLE: the window's client area as an ImageMagick geometry (WxH+X+Y).
client_geometry() {
  auto rect "$1" | tr -d '\r' | awk '{ printf "%dx%d+%d+%d\n", $7 - $5, $8 - $6, $5, $6 }'
}

# valid_geometry GEOMETRY: succeeds for a region of some size (WxH+X+Y).
valid_geometry() { [[ "$1" =~ ^[1-9][0-9]*x[1-9][0-9]*\+-?[0-9]+\+-?[0-9]+$ ]]; }

# fraction IMAGE GEOMETRY COLOUR FUZZ: the share of the region's pixels within FUZZ of COLOUR.
# Nothing (which no threshold check accepts) if the region or the picture cannot be read.
fraction() {
  valid_geometry "$2" || return 1
  convert "$1" -crop "$2" +repage -alpha off "$out/crop-a.png"
  convert "$out/crop-a.png" -fill "$3" -colorize 100 "$out/crop-b.png"
  local size differing
  size=$(identify -format '%[fx:w*h]' "$out/crop-a.png")
  differing=$(compare -metric AE -fuzz "$4" "$out/crop-a.png" "$out/crop-b.png" null: 2>&1)
  rm -f "$out/crop-a.png" "$out/crop-b.png"
  differing=${differing%% *}
  [[ "$size" =~ ^[0-9]+$ && "$size" -gt 0 && "$differing" =~ ^[0-9.e+]+$ ]] || return 1
  calc "1 - $differing / $size"
}

# changed_pixels A B GEOMETRY: how many pixels of the region differ between two screenshots;
# nothing (which no count check accepts) if the region or the pictures cannot be compared.
changed_pixels() {
  valid_geometry "$3" || return 1
  convert "$1" -crop "$3" +repage "$out/crop-a.png" &&
    convert "$2" -crop "$3" +repage "$out/crop-b.png" &&
    compare -metric AE "$out/crop-a.png" "$out/crop-b.png" null: 2>&1 |
    awk 'NR == 1 && $1 ~ /^[0-9.e+]+$/ { print int($1) }'
  rm -f "$out/crop-a.png" "$out/crop-b.png"
}

calc() { awk "BEGIN { printf \"%.4f\\n\", $* }"; }
# at_least A B: A >= B, for decimals too.
at_least() { awk "BEGIN { exit !($1 >= $2) }"; }

# cpu_seconds: processor time the program has used so far.
cpu_seconds() {
  awk -v tick="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.2f\n", ($12 + $13) / tick }' \
    "/proc/$app/stat"
}

# uncovered_geometry TITLE OVER: the widest band of TITLE's client area that OVER's window
# leaves visible, as WxH+X+Y.
uncovered_geometry() {
  { auto rect "$1"; auto rect "$2"; } | tr -d '\r' | awk '
    NR == 1 { l = $5; t = $6; r = $7; b = $8 }
    NR == 2 { ol = $1; ot = $2; or_ = $3; ob = $4 }
    END {
      best = 0
      # below, above, right of, left of the covering window
      if (ob < b && (a = (r - l) * (b - (ob > t ? ob : t))) > best) { best = a; g = sprintf("%dx%d+%d+%d", r - l, b - (ob > t ? ob : t), l, ob > t ? ob : t) }
      if (ot > t && (a = (r - l) * ((ot < b ? ot : b) - t)) > best) { best = a; g = sprintf("%dx%d+%d+%d", r - l, (ot < b ? ot : b) - t, l, t) }
      if (or_ < r && (a = (r - (or_ > l ? or_ : l)) * (b - t)) > best) { best = a; g = sprintf("%dx%d+%d+%d", r - (or_ > l ? or_ : l), b - t, or_ > l ? or_ : l, t) }
      if (ol > l && (a = ((ol < r ? ol : r) - l) * (b - t)) > best) { best = a; g = sprintf("%dx%d+%d+%d", (ol < r ? ol : r) - l, b - t, l, t) }
      if (best > 0) print g
    }'
}

# status_ink PICTURE GEOMETRY: how much of the status line's band, at the top left of the client
# area at GEOMETRY, is black.
status_ink() {
  local width height left top
  IFS='x+' read -r width height left top <<<"$2"
  fraction "$1" "200x16+$((left + 8))+$((top + 8))" black 15%
}

# scene_shot FILE GEOMETRY: a screenshot of a run in progress that shows a whole frame. Each frame
# is presented first and its status line drawn over it after, so a shot that falls in between
# shows no status line (seen once in about 20 Direct3D runs on a busy machine): up to five shots,
# 0.2 s apart, until one shows it.
scene_shot() {
  local i
  for ((i = 1; i <= 5; i++)); do
    shot "$1"
    valid_geometry "$2" || return 0
    at_least "$(status_ink "$out/$1" "$2")" 0.03 && return 0
    sleep 0.2
  done
}

# check_scene PICTURE GEOMETRY: the scene in the client area at GEOMETRY (WxH+X+Y), for the
# Windows program and the native one: a white background, the grey sphere a little above the
# middle, the strands around it, and the black status line at the top left.
check_scene() {
  local picture=$1 width height left top
  IFS='x+' read -r width height left top <<<"$2"
  local cx=$((left + width / 2)) cy=$((top + height / 2 - height * 9 / 100))
  local corner="30x30+$((left + width - 40))+$((top + 10))"
  local sphere="24x24+$((cx - 12))+$((cy - 12))"
  local white grey_sphere sphere_colour ink
  white=$(fraction "$picture" "$2" white 3%)
  check "the background is white (${white} of the picture)" at_least "$white" 0.4
  check "the top right corner is white" at_least "$(fraction "$picture" "$corner" white 3%)" 0.98
  grey_sphere=$(fraction "$picture" "$sphere" white 3%)
  sphere_colour=$(convert "$picture" -crop "$sphere" +repage -colorspace HSL \
    -format '%[fx:mean.g] %[fx:mean.b]' info:)
  check "something covers the middle (white: $grey_sphere)" at_least 0.05 "$grey_sphere"
  check "the middle is grey (saturation, lightness: $sphere_colour)" \
    awk -v s="${sphere_colour% *}" -v l="${sphere_colour#* }" 'BEGIN { exit !(s < 0.1 && l > 0.15 && l < 0.9) }'
  ink=$(status_ink "$picture" "$2")
  check "the status line is drawn (black: $ink of its band)" at_least "$ink" 0.03
  # Strands are fine lines: many edges, where a shaded sphere alone has them only at its rim
  # (about 0.005 of the picture below the status line; strands give 0.05 and more).
  local scene="${width}x$((height - 30))+$left+$((top + 30))" edges
  edges=$(convert "$picture" -crop "$scene" +repage -colorspace gray -edge 1 -threshold 20% \
    -format '%[fx:mean]' info:)
  check "strands are drawn (edge pixels: $edges of the scene)" at_least "$edges" 0.025
}
