# Writes the header that tells the program which commit it was built from and whether the tree
# had uncommitted changes (tracked files only: an untracked file is not part of the build). Run
# at every build, so that a new commit or an edit shows without configuring again; the header is
# rewritten only when it changes, so that nothing is recompiled otherwise.
# Usage: cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P build_identity.cmake
set(commit "")
set(dirty 0)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --verify --quiet HEAD^{commit}
                  OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A folder that is not a checkout of its own (an unpacked source archive inside some other
  # repository) must not take that repository's commit.
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND top)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top AND top STREQUAL source)
    set(commit ${head})
    # No optional locks: a build must not write the index that the user's git may be using.
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SOURCE_DIR} status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR NOT changes STREQUAL "")
      set(dirty 1)
    endif()
  endif()
endif()

if(commit STREQUAL "")
  set(built_from "not built from a git checkout")
elseif(dirty)
  set(built_from "commit ${commit} with uncommitted changes")
else()
  set(built_from "commit ${commit}")
endif()
set(text "// Written by cmake/build_identity.cmake at build time.
#define KELVANE_COMMIT \"${commit}\"  // empty when not built from a git checkout
#define KELVANE_DIRTY ${dirty}
#define KELVANE_BUILT_FROM \"${built_from}\"
")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
