#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test through ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
build="$here/build/test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
cmake --build "$build" --parallel "$(nproc)"
# Tests that need the Secret Service run inside a private D-Bus session with an unlocked keyring.
export HOME_FOR_TESTS="$build/home"
rm -rf "$HOME_FOR_TESTS" && mkdir -p "$HOME_FOR_TESTS"
cd "$build"
# The keyring lives under the throw-away HOME, never in the user's own.
export HOME="$HOME_FOR_TESTS" XDG_DATA_HOME="$HOME_FOR_TESTS/.local/share"
exec dbus-run-session -- sh -c '
  echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --output-on-failure --parallel "$(nproc)" --timeout 600
'
