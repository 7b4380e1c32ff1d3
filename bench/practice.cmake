add_executable(practice_bench ${CMAKE_CURRENT_SOURCE_DIR}/practice_bench.cpp)
target_link_libraries(practice_bench PRIVATE dravelkine_practice benchmark::benchmark)
