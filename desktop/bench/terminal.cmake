# Terminal emulator throughput against libvterm and xterm.js headless (peers measured in the same
# run), snapshot time and scrollback memory.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm)
endif()
if(TARGET tarnwick_shell AND VTERM_FOUND)
  add_executable(terminal_bench ${CMAKE_CURRENT_LIST_DIR}/terminal/TerminalBench.cpp)
  target_link_libraries(terminal_bench PRIVATE tarnwick_shell PkgConfig::VTERM)
  # xterm.js headless runs under node from the folder scripts/bench-terminal.sh installs it into.
  target_compile_definitions(terminal_bench PRIVATE TARNWICK_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}/terminal"
    TARNWICK_XTERM_DIR="${CMAKE_BINARY_DIR}/xterm-headless")
endif()

# Random bytes, resizes and snapshots through the screen; needs clang's libFuzzer
# (scripts/fuzz-terminal.sh configures such a build).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TARGET tarnwick_shell)
  file(GLOB terminal_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/../src/shell/terminal/*.cpp)
  add_executable(terminal_fuzz ${CMAKE_CURRENT_LIST_DIR}/terminal/TerminalFuzz.cpp ${terminal_fuzz_sources}
    ${CMAKE_CURRENT_SOURCE_DIR}/../src/shell/Utf8Decoder.cpp)
  target_include_directories(terminal_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
  target_compile_options(terminal_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(terminal_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(terminal_fuzz PRIVATE Qt6::Core)
endif()
