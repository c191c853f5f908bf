#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR); any arguments are passed
# to the configure step, e.g. -DCORRELOGRAM_BUILD_TESTS=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j "$jobs"
