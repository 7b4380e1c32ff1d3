# One playback step through a recording output, with and without the main window.
add_executable(keying_step_bench ${CMAKE_CURRENT_LIST_DIR}/keying_step_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/RecordingOutput.cpp)
target_include_directories(keying_step_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(keying_step_bench PRIVATE dravelkine_ui benchmark::benchmark)
