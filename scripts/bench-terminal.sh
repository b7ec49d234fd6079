#!/usr/bin/env bash
# Builds the terminal benchmarks in Release (build/release-bench), installs the xterm.js headless
# peer into its own folder there when node and npm are present, and runs the emulator and the
# terminal control benchmarks, then a local shell's output through a tab against a bare pseudo
# terminal. Arguments go to the emulator benchmark (e.g. --only "cells").
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release-bench"
xterm="$build/xterm-headless"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target terminal_bench terminalview_bench tarnwick_shell_throughput_bench --parallel 4

if command -v node >/dev/null && command -v npm >/dev/null; then
  if [ ! -f "$xterm/node_modules/@xterm/headless/package.json" ]; then
    mkdir -p "$xterm"
    npm install --prefix "$xterm" --no-save --no-audit --no-fund @xterm/headless@6.0.0 >/dev/null
  fi
else
  echo "node or npm is missing: the xterm.js peer is skipped."
fi

"$build/desktop/bench/terminal_bench" --xterm "$xterm" "$@"
QT_QPA_PLATFORM=offscreen "$build/desktop/bench/terminalview_bench"
"$build/desktop/bench/tarnwick_shell_throughput_bench"
