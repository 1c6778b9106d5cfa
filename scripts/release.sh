#!/usr/bin/env bash
# Makes a release of this tree: dist/GLKelvane-<version>-win64.zip and -win32.zip (each the
# program, a user's README and the notices of the libraries inside the program) and
# dist/SHA256SUMS. The same commit gives the same bytes in any folder at any time, with the same
# Debian toolchain: the programs hold no link time and no build path, and the archives' one date
# is the commit's (SOURCE_DATE_EPOCH, if set, instead). A tree with uncommitted changes to
# tracked files is released as GLKelvane-<version>-dirty-<build>.zip, and its programs say so.
# Usage: release.sh [--out DIR]   (DIR instead of dist/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
say() { echo "release.sh: $*" >&2; }
out=$root/dist
while [ $# -gt 0 ]; do
  case $1 in
    --out)
      [ $# -ge 2 ] || { say "--out needs a folder"; exit 2; }
      out=$(realpath -m "$2")
      shift 2
      ;;
    *)
      say "unknown argument '$1'"
      echo "usage: scripts/release.sh [--out DIR]" >&2
      exit 2
      ;;
  esac
done

scripts/install-deps.sh
version=$(head -n 1 VERSION)
dirty=""
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$root" ]; then
  : "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct HEAD)}"
  commit=$(git rev-parse HEAD)
  dirty=$(git --no-optional-locks status --porcelain --untracked-files=no)
elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  say "this tree is not a git checkout: set SOURCE_DATE_EPOCH to the date of its sources"
  exit 1
else
  commit="(not a git checkout)"
fi
export SOURCE_DATE_EPOCH
name=GLKelvane-$version
if [ -n "$dirty" ]; then
  say "the tree has uncommitted changes: the archives are marked -dirty"
  name+=-dirty
fi
# Nothing of the builder's place or habits in what is made.
export TZ=UTC LC_ALL=C.UTF-8
umask 022

jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
mkdir -p "$out" "$root/build"
archives=()
for build in win64 win32; do
  tree=$root/build/release-$build
  say "building the $build program of commit $commit in $tree"
  # From nothing each time: the release tree is this script's alone.
  rm -rf "$tree"
  cmake --preset "release-$build" >"$root/build/release-$build.log" 2>&1 ||
    { cat "$root/build/release-$build.log" >&2; exit 1; }
  cmake --build --preset "release-$build" -j "$jobs" >>"$root/build/release-$build.log" 2>&1 ||
    { tail -n 40 "$root/build/release-$build.log" >&2; exit 1; }
  python3 scripts/release-pack.py "$tree" "$build" "$version" "$SOURCE_DATE_EPOCH" \
    "$out/$name-$build.zip"
  archives+=("$name-$build.zip")
done
(cd "$out" && sha256sum "${archives[@]}" >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
say "made in $out (date $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)):"
(cd "$out" && for a in "${archives[@]}"; do
  printf '  %s  %s bytes  sha256 %s\n' "$a" "$(stat -c %s "$a")" "$(sha256sum "$a" | cut -d' ' -f1)"
done) >&2
