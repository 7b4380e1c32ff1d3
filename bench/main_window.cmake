add_executable(main_window_bench ${CMAKE_CURRENT_SOURCE_DIR}/main_window_bench.cpp)
target_link_libraries(main_window_bench PRIVATE dravelkine_ui benchmark::benchmark)
