# The drawn terminal: time to draw a full screen of coloured text, and frames drawn per second
# while a real shell floods output, beside the emulator's own feed rate in the same run.
if(TARGET tarnwick_app)
  add_executable(terminalview_bench ${CMAKE_CURRENT_LIST_DIR}/terminalview/TerminalViewBench.cpp)
  target_link_libraries(terminalview_bench PRIVATE tarnwick_app tarnwick_appplugin)
endif()
