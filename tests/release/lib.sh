# Shared by the release tests: a tree to release, the same as the one under test, and checks.
# Sourced; SOURCE is the tree under test.

# The checks and their verdict, as the scripts' tests have them.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

# make_tree SOURCE DIR: a checkout of SOURCE's commit in DIR with SOURCE's uncommitted changes
# and its new files (all but the ignored), so that the release of DIR is the release of SOURCE
# as it stands.
make_tree() {
  local source=$1 dir=$2 changes
  git clone --quiet --shared --no-checkout "$source" "$dir" &&
    git -C "$dir" checkout --quiet --detach "$(git -C "$source" rev-parse HEAD)" || return 1
  changes=$(mktemp)
  git -C "$source" diff HEAD --binary >"$changes"
  if [ -s "$changes" ]; then
    git -C "$dir" apply --whitespace=nowarn "$changes" || { rm -f "$changes"; return 1; }
  fi
  rm -f "$changes"
  (cd "$source" && git ls-files -z --others --exclude-standard | xargs -0 -r cp --parents -t "$dir")
}
