# Network receiver throughput: messages per second and memory of the receiving window.
add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE dravelkine_ui Threads::Threads)
