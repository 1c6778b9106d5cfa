#!/usr/bin/env bash
# The Wine side of a Windows build tree's test run, as ctest fixtures (see tests/CMakeLists.txt):
#   prefix   makes the tree's Wine prefix, or finds it made;
#   display  starts a virtual display and a warm Wine server for the run's tests and records them
#            in BUILD/wine-fixture/env, where scripts/wine-run.sh finds them;
#   end      ends them.
# Should ctest be stopped or killed before "end", a watcher ends them as soon as ctest is gone.
# Usage: wine-fixture.sh prefix|display|end BUILD_DIR [ARCH]
set -uo pipefail
source "$(dirname "$0")/wine-env.sh"
step=$1
build=$(realpath -m "$2")
arch=${3:-win64}
prefix=$build/wineprefix
dir=$build/wine-fixture

case $step in
  prefix)
    exec "$KELVANE_SCRIPTS/wine-prefix.sh" "$prefix" "$arch"
    ;;
  display)
    if [ -d "$dir" ]; then
      if guard_owner_alive "$dir"; then
        echo "wine-fixture.sh: another test run (ctest, pid $(cut -d' ' -f1 "$dir/owner")) uses" \
          "this build tree's Wine prefix and display; let it finish first" >&2
        exit 1
      fi
      guard_run_down "$dir"   # what a run killed with its watcher left
    fi
    # Listing the test programs' cases ran Wine here without a display; start afresh.
    end_wine "$prefix"
    # The run's owner is ctest, which started this script.
    guard_begin "$PPID" "$dir"
    wine_env "$prefix" "$arch"
    if ! start_xvfb "$dir/xvfb.log"; then
      guard_run_down "$dir"
      exit 1
    fi
    warm_wine
    printf 'export WINEPREFIX=%q WINEARCH=%q DISPLAY=%q\n' "$prefix" "$arch" "$DISPLAY" >"$dir/env"
    echo "Wine prefix $prefix, display $DISPLAY"
    ;;
  end)
    guard_run_down "$dir"
    ;;
  *)
    echo "usage: wine-fixture.sh prefix|display|end BUILD_DIR [ARCH]" >&2
    exit 2
    ;;
esac
