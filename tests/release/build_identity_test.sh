#!/usr/bin/env bash
# cmake/build_identity.cmake against small repositories: the commit of a checkout, uncommitted
# changes to tracked files marked (staged or not, an untracked file not), no commit for a folder
# that is not a checkout of its own, and the header left alone when nothing changed.
# Usage: build_identity_test.sh WORK_DIR
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/cmake/build_identity.cmake
work=$1
rm -rf "$work"
mkdir -p "$work"
failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
git_() { git -C "$repo" -c user.name=test -c user.email=test@example.org "$@" >/dev/null 2>&1; }

# identity DIR: runs the script for DIR; sets $commit, $dirty and $built_from from the header.
identity() {
  header=$work/header.h
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$header" -P "$script" || { commit=ERROR; return; }
  commit=$(sed -n 's/^#define KELVANE_COMMIT "\(.*\)".*/\1/p' "$header")
  dirty=$(sed -n 's/^#define KELVANE_DIRTY \(.*\)/\1/p' "$header")
  built_from=$(sed -n 's/^#define KELVANE_BUILT_FROM "\(.*\)"/\1/p' "$header")
}

repo=$work/repo
mkdir -p "$repo/sub"
git_ init -q
echo one >"$repo/a.txt"
echo two >"$repo/sub/b.txt"
git_ add a.txt sub/b.txt
git_ commit -q -m first
head=$(git -C "$repo" rev-parse HEAD)

# case | what to do to the checkout | expected dirty
cases=(
  "clean checkout|:|0"
  "an untracked file only|echo new >\"\$repo/untracked.txt\"|0"
  "a tracked file changed|echo changed >>\"\$repo/a.txt\"|1"
  "the change staged|git_ add a.txt|1"
  "committed again|git_ commit -q -m second; rm \"\$repo/untracked.txt\"|0"
  "a tracked file deleted|rm \"\$repo/sub/b.txt\"|1"
)
for case in "${cases[@]}"; do
  IFS='|' read -r what action want <<<"$case"
  eval "$action"
  head=$(git -C "$repo" rev-parse HEAD)
  identity "$repo"
  check "$what: the commit is HEAD ($commit)" [ "$commit" = "$head" ]
  check "$what: dirty $want (got $dirty)" [ "$dirty" = "$want" ]
  if [ "$want" = 1 ]; then
    check "$what: says so ($built_from)" [ "$built_from" = "commit $head with uncommitted changes" ]
  else
    check "$what: names the commit ($built_from)" [ "$built_from" = "commit $head" ]
  fi
done

# A source folder inside some other repository (an unpacked source archive) has no commit.
for folder in "$repo/sub" "$work/not-a-checkout"; do
  mkdir -p "$folder"
  identity "$folder"
  check "$(basename "$folder"): no commit (got '$commit')" [ -z "$commit" ]
  check "$(basename "$folder"): not dirty (got $dirty)" [ "$dirty" = 0 ]
  check "$(basename "$folder"): says so ($built_from)" [ "$built_from" = "not built from a git checkout" ]
done

# Nothing changed: the header keeps its time, so nothing that includes it is compiled again.
git -C "$repo" checkout -q -- sub/b.txt
identity "$repo"
touch -d @1000000000 "$header"
identity "$repo"
check "unchanged: the header was not written again" [ "$(stat -c %Y "$header")" = 1000000000 ]
echo changed >>"$repo/a.txt"
identity "$repo"
check "changed: the header was written" [ "$(stat -c %Y "$header")" != 1000000000 ]

rm -rf "$work"
[ "$failures" -eq 0 ] && echo "all checks passed" && exit 0
echo "$failures check(s) failed"
exit 1
