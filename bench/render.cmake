# Rendering to audio files against Debian's ebook2cw: audio per CPU second and peak memory.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE PkgConfig::SNDFILE)
target_compile_definitions(render_bench PRIVATE
    DRAVELKINE_BINARY="$<TARGET_FILE:dravelkine>")
add_dependencies(render_bench dravelkine)
