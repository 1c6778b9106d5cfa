#!/usr/bin/env bash
# Waits until a script (or a ctest run) is gone, then ends and deletes what it recorded and left
# behind. Started by guard_begin in scripts/wine-env.sh; once the owner ran its records down
# itself, there is nothing left to do.
# Usage: guard-watch.sh DIR
source "$(dirname "$0")/wine-env.sh"
while [ -d "$1" ] && guard_owner_alive "$1"; do
  sleep 1
done
guard_run_down "$1"
