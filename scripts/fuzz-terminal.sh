#!/usr/bin/env bash
# Builds the terminal fuzz target with clang's libFuzzer in build/fuzz and runs it.
# Usage: scripts/fuzz-terminal.sh [seconds (default 300)] [extra libFuzzer options...]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
seconds="${1:-300}"
shift || true

if ! command -v clang++-14 >/dev/null; then
  echo "clang++-14 is needed (scripts/install-deps.sh installs it)." >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTARNWICK_TESTS=OFF >/dev/null
cmake --build "$build" --target terminal_fuzz --parallel 4

corpus="$build/terminal-corpus"
mkdir -p "$corpus"
cd "$build"
exec "$build/desktop/bench/terminal_fuzz" -max_total_time="$seconds" -rss_limit_mb=1024 -max_len=4096 \
  -timeout=10 -dict="$root/desktop/bench/terminal/terminal.dict" "$@" "$corpus"
