# The secret scrubber's time per megabyte on hostile texts of growing size: flat when every pattern is linear.
if(TARGET tarnwick_core)
  add_executable(tarnwick_scrubber_bench ${CMAKE_CURRENT_LIST_DIR}/scrubber/ScrubberBench.cpp)
  target_link_libraries(tarnwick_scrubber_bench PRIVATE tarnwick_core)
endif()
