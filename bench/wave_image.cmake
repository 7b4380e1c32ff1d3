add_executable(wave_image_bench ${CMAKE_CURRENT_LIST_DIR}/wave_image_bench.cpp)
target_link_libraries(wave_image_bench PRIVATE dravelkine_audio benchmark::benchmark
    benchmark::benchmark_main)
