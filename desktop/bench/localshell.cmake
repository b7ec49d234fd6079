# Output throughput of a local shell through a real tab, against a bare pseudo terminal.
if(TARGET tarnwick_shell)
  add_executable(tarnwick_shell_throughput_bench ${CMAKE_CURRENT_LIST_DIR}/shell/ShellThroughputBench.cpp)
  target_link_libraries(tarnwick_shell_throughput_bench PRIVATE tarnwick_shell)
endif()
