# Native 32-bit x86 build of the portable core (g++-multilib): x87 arithmetic, no SSE outside the
# files that ask for it, variables rounded to their type when assigned, and programs that start
# the x87 unit at double precision, as in the 32-bit Windows build. Debian's GoogleTest is built
# for 64 bits only, so the tests build it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -march=i686 -mtune=generic -mfpmath=387 -ffloat-store")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -mtune=generic -mfpmath=387 -ffloat-store")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(KELVANE_GTEST_FROM_SOURCE ON)
set(KELVANE_X87_START ${CMAKE_CURRENT_LIST_DIR}/x87_double_precision.c)
