#!/usr/bin/env bash
# A user's first run of a release archive: unpacked into C:\ of a new Wine prefix of the build's
# architecture (outside any build tree), the program runs from there unattended and through its
# options dialog, and its result file names the version and commit it was released as.
# Usage: archive_run_test.sh win64|win32 WORK   (WORK: archives_test.sh's, with the release)
# KELVANE_AUTO is the helper that drives the dialogs (of the same architecture).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/lib.sh"
build=$1
work=$(realpath -m "$2")
: "${KELVANE_AUTO:?the dialog helper}"
[ -f "$work/release.env" ] || { echo "FAILED: no release in $work"; exit 1; }
source "$work/release.env"   # version, commit, dirty, name
zip=$work/dist/$name-$build.zip
folder=GLKelvane-$version-$build
out=$work/run-$build
rm -rf "$out"
mkdir -p "$out"

guard_begin
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelvane-release-$build.XXXXXX")
guard_remove "$prefix"
guard_prefix "$prefix"
note "a new $build prefix in $prefix"
"$here/../../scripts/wine-prefix.sh" "$prefix" "$build" || { echo "FAILED: the prefix"; exit 1; }
python3 -m zipfile -e "$zip" "$prefix/drive_c" || { echo "FAILED: unpacking $zip"; exit 1; }
check "the archive unpacked into C:\\$folder" [ -f "$prefix/drive_c/$folder/GLKelvane.exe" ]
wine_env "$prefix" "$build"
start_xvfb "$out/xvfb.log" || exit 1
warm_wine
KELVANE_EXE="C:\\$folder\\GLKelvane.exe"
unset MALLOC_TRIM_THRESHOLD_ MALLOC_MMAP_THRESHOLD_

# Unattended, from its own folder on C:.
note "unattended: $KELVANE_EXE --physics c --graphics opengl --seconds 5"
(cd "$prefix/drive_c/$folder" && wine "$KELVANE_EXE" --physics c --graphics opengl --seconds 5 \
  --result 'C:\result.json' </dev/null >"$out/stdout.txt" 2>"$out/stderr.txt")
code=$?
check "unattended: exit code 0 (got $code)" [ "$code" = 0 ]
check "unattended: nothing on the standard error stream" [ ! -s "$out/stderr.txt" ]
result=$prefix/drive_c/result.json
cp "$result" "$out/" 2>/dev/null
while IFS= read -r line; do
  echo "unattended: $line"
  [[ "$line" == FAILED:* ]] && failures=$((failures + 1))
done < <(python3 "$here/../e2e/check_result.py" "$result" c opengl 5 1 \
           MALLOC_TRIM_THRESHOLD_= MALLOC_MMAP_THRESHOLD_=)
if [ "$dirty" = 1 ]; then want_dirty=true; else want_dirty=false; fi
program=$(python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["program"]))' \
  "$result" 2>/dev/null)
check "the result names the release ($program)" [ "$program" = \
  "{\"name\": \"GLKelvane\", \"version\": \"$version\", \"build\": \"$build\", \"commit\": \"$commit\", \"dirty\": $want_dirty}" ]

# Through the options dialog as a user starts it, its default choices, the score at the end.
note "through the options dialog: $KELVANE_EXE --seconds 5"
launch --seconds 5
if start_run; then
  if auto wait "$RESULT_TITLE" 60; then
    score=$(auto text "$RESULT_TITLE" "$ID_RESULT_TEXT" | tr -d '\r')
    shot results.png
    check "the results dialog shows a score ('$score')" \
      grep -qE '^[0-9]+(\.[0-9]+)?K lines/sec$' <<<"$score"
    auto click "$RESULT_TITLE" 1
    expect_clean_exit 20 "closing the results dialog"
  else
    fail "no results dialog within 60 s of Start"
  fi
fi
alive && kill -9 "$app" 2>/dev/null
e2e_end
