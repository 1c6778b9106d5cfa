# kelvane_wine_fixtures(ARCH): the ctest fixtures that give a Windows build tree's tests their Wine
# prefix and virtual display, so that any test runs by name from a clean tree (`ctest -R NAME`):
# wine_prefix makes the tree's prefix (or finds it made); wine_display starts the run's display
# and warm server, which scripts/wine-run.sh, the tests' emulator, picks up, and ends them after
# the last test that needs them. Sets KELVANE_WINE_TEST_PROPERTIES (for a test that runs on the
# run's display) and KELVANE_WINE_PREFIX_ENVIRONMENT (for a test that copies the prefix).
function(kelvane_wine_fixtures arch)
  set(fixture ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/wine-fixture.sh)
  add_test(NAME WinePrefix COMMAND bash ${fixture} prefix ${CMAKE_BINARY_DIR} ${arch})
  # Making a prefix takes some 20 s on a quiet machine.
  set_tests_properties(WinePrefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
  add_test(NAME WineDisplay COMMAND bash ${fixture} display ${CMAKE_BINARY_DIR} ${arch})
  set_tests_properties(WineDisplay PROPERTIES
    FIXTURES_SETUP wine_display FIXTURES_REQUIRED wine_prefix TIMEOUT 120)
  add_test(NAME WineDisplayEnd COMMAND bash ${fixture} end ${CMAKE_BINARY_DIR})
  set_tests_properties(WineDisplayEnd PROPERTIES FIXTURES_CLEANUP wine_display TIMEOUT 60)
  set(KELVANE_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine_display PARENT_SCOPE)
  set(KELVANE_WINE_PREFIX_ENVIRONMENT
      KELVANE_PREFIX=${CMAKE_BINARY_DIR}/wineprefix KELVANE_WINEARCH=${arch} PARENT_SCOPE)
endfunction()
