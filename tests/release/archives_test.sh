#!/usr/bin/env bash
# Releases the tree under test (a checkout of it elsewhere, so that nothing of this build tree
# goes in) and checks what a user gets: both archives and SHA256SUMS, each archive one folder
# with the program, README.txt and the notices; the program of the version in VERSION (About box,
# main window, version resource) built from the tree's commit, with no link time in its header
# and no build path in it. Leaves the archives in WORK/dist and what they should say in
# WORK/release.env for the tests that check and run them.
# Usage: archives_test.sh SOURCE WORK
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source_dir=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
tree=$work/tree/gl-kelvane
trap 'rm -rf "$work/tree"' EXIT

make_tree "$source_dir" "$tree" || { echo "FAILED: cannot make a checkout in $tree"; exit 1; }
version=$(head -n 1 "$tree/VERSION")
commit=$(git -C "$tree" rev-parse HEAD)
dirty=0 name=GLKelvane-$version
if [ -n "$(git -C "$tree" status --porcelain --untracked-files=no)" ]; then
  dirty=1 name=GLKelvane-$version-dirty
fi
note "releasing commit $commit (dirty $dirty) in $tree"
if ! "$tree/scripts/release.sh" --out "$work/dist" >"$work/release.log" 2>&1; then
  cat "$work/release.log"
  echo "FAILED: scripts/release.sh"
  exit 1
fi
cat "$work/release.log"
printf 'version=%q commit=%q dirty=%q name=%q\n' "$version" "$commit" "$dirty" "$name" \
  >"$work/release.env"

dist=$work/dist
check "SHA256SUMS names both archives and matches them" \
  bash -c "cd '$dist' && [ \"\$(cut -d' ' -f3 SHA256SUMS)\" = \"$name-win64.zip
$name-win32.zip\" ] && sha256sum --quiet -c SHA256SUMS"
for build in win64 win32; do
  zip=$dist/$name-$build.zip
  folder=GLKelvane-$version-$build
  [ -f "$zip" ] || { fail "$build: no archive $zip"; continue; }
  listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
  expected="$folder/
$folder/GLKelvane.exe
$folder/README.txt
$folder/NOTICES.txt
$folder/licenses/
$folder/licenses/GCC.txt
$folder/licenses/GPL-3.txt
$folder/licenses/mingw-w64.txt
$folder/licenses/nlohmann-json.txt"
  check "$build: the archive holds one folder with the program, README and notices" \
    [ "$listing" = "$expected" ]
  unpacked=$work/unpacked-$build
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  python3 -m zipfile -e "$zip" "$unpacked" || { fail "$build: unpacking"; continue; }
  exe=$unpacked/$folder/GLKelvane.exe
  readme=$unpacked/$folder/README.txt
  notices=$unpacked/$folder/NOTICES.txt

  # The texts: Windows line ends, the version and build filled in, each library named.
  check "$build: README.txt has Windows line ends throughout" \
    [ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ]
  check "$build: README.txt names this version and build" \
    grep -q "^.\?GL Kelvane $version ($build)"$'\r$' "$readme"
  check "$build: README.txt has no placeholder left" bash -c "! grep -q '@[A-Z]*@' '$readme'"
  check "$build: README.txt quotes the options dialog's title" grep -q '測定項目' "$readme"
  for library in "GCC run-time libraries" "mingw-w64 run-time and winpthreads" \
    "JSON for Modern C++" "libstdc++.a" "libgcc.a" "libpthread.a" "GCC Runtime Library Exception"; do
    check "$build: NOTICES.txt names $library" \
      grep -qF "$library" <<<"$(tr -s '\r\n ' ' ' <"$notices")"
  done
  check "$build: the GCC notice carries the Runtime Library Exception's text" \
    grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$unpacked/$folder/licenses/GCC.txt"
  check "$build: the GPL's text is there" \
    grep -q 'GNU GENERAL PUBLIC LICENSE' "$unpacked/$folder/licenses/GPL-3.txt"
  check "$build: winpthreads' terms are there" \
    grep -q 'winpthreads' "$unpacked/$folder/licenses/mingw-w64.txt"

  # The program: reproducible, and of this version and commit.
  if [ "$build" = win64 ]; then mingw=x86_64-w64-mingw32; else mingw=i686-w64-mingw32; fi
  check "$build: no link time in the PE header" \
    bash -c "$mingw-objdump -p '$exe' | grep -q '^Time/Date.*Jan  1 00:00:00 1970'"
  check "$build: no path of the tree that built it in the program" \
    bash -c "! grep -qaF '$work' '$exe' && ! grep -qaF 'gl-kelvane/' '$exe'"
  check "$build: no symbols kept" bash -c "! $mingw-objdump -t '$exe' | grep -q '_WinMain\|DriveStep'"
  resources=$($mingw-windres -i "$exe" -O rc 2>/dev/null)
  check "$build: the About box says version $version" \
    grep -qF "CONTROL \"GL Kelvane Version $version 3DN SSE\"" <<<"$resources"
  check "$build: the main window's title says version $version" \
    grep -qF "CAPTION \"GL Kelvane $version 3DN SSE\"" <<<"$resources"
  check "$build: the version resource says $version" \
    grep -qF "VALUE \"ProductVersion\", \"$version\"" <<<"$resources"
  if [ "$dirty" = 1 ]; then built_from="commit $commit with uncommitted changes"; else built_from="commit $commit"; fi
  check "$build: the version resource names $built_from" \
    grep -qF "VALUE \"Comments\", \"$built_from\"" <<<"$resources"
done
verdict
