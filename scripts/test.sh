#!/usr/bin/env bash
# One command for everything a change must pass: installs what is missing,
# builds, and runs every test (GoogleTest suites and the Octave tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}"
