# Cross-build for 32-bit Windows with mingw-w64, for the processors and Windows XP of the time;
# 32-bit Wine runs the test programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_PREFIX i686-w64-mingw32)
# The posix thread model: GoogleTest needs std::condition_variable.
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Pentium Pro or an Athlon: x87 arithmetic, no SSE outside the files that ask for it. A float
# or double variable is rounded to its type when assigned (-ffloat-store), as the formulas round
# a value when it is stored; otherwise the compiler may keep it in an x87 register unrounded. The
# headers declare only what Windows XP has.
set(KELVANE_TARGET_FLAGS
    "-march=i686 -mtune=generic -mfpmath=387 -ffloat-store -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_C_FLAGS_INIT "${KELVANE_TARGET_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KELVANE_TARGET_FLAGS}")
# Static, so that Windows and Wine need none of the compiler's DLLs. CRT_fp8.o in place of the
# default CRT_fp10.o: start-up leaves the x87 unit at double precision (53 bits), as the
# run-times of the time did, instead of extended (64 bits). The PE header asks for Windows XP.
string(CONCAT CMAKE_EXE_LINKER_FLAGS_INIT "-static -l:CRT_fp8.o"
       " -Wl,--major-subsystem-version,5,--minor-subsystem-version,1"
       " -Wl,--major-os-version,5,--minor-os-version,1")
