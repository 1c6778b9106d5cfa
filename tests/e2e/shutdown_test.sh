#!/usr/bin/env bash
# Enter, Esc, the close box and the system menu's Close in the main window during a run end the
# program at once, with code 0 and no results dialog.
# Usage: shutdown_test.sh opengl|direct3d
set -uo pipefail
source "$(dirname "$0")/lib.sh"
backend=$1
e2e_begin "shutdown-$backend"

# The system menu is opened and its Close picked from the keyboard, as a user would.
close_from_system_menu() {
  auto key "$MAIN_TITLE" Alt+Space
  sleep 0.5
  shot "system-menu-$backend.png"
  auto key "$MAIN_TITLE" C
}

for action in Return Escape closebox sysmenu; do
  # Chosen on the command line; a run left going ends by itself, with its results dialog.
  start_chosen_run --graphics "$backend" --seconds 30 || continue
  sleep 3
  if ! alive || ! auto exists "$MAIN_TITLE"; then
    fail "$action: the run did not get going"
    await_exit 5
    continue
  fi
  case $action in
    Return | Escape) auto key "$MAIN_TITLE" "$action" ;;
    closebox) auto closebox "$MAIN_TITLE" ;;
    sysmenu) close_from_system_menu ;;
  esac
  expect_clean_exit 5 "$action during a $backend run"
  check "$action: no results dialog" [ "$saw_result" = 0 ]
done

e2e_end
