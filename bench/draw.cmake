# The shading pass and whole OpenGL frames on Mesa off-screen.
find_library(OSMESA_LIBRARY OSMesa REQUIRED)
add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
# OSMesa first, so that its OpenGL entry points serve the drawing and GLU.
target_link_libraries(frame_bench PRIVATE ${OSMESA_LIBRARY} kelvane_draw benchmark::benchmark_main)
