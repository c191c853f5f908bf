#!/usr/bin/env bash
# One command for everything a change must pass: installs what is missing,
# builds, and runs every test (GoogleTest suites, the Octave tests, the
# torture run and valgrind), then the sanitizer build and the fuzz targets
# (scripts/robustness.sh, docs/robustness.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" test
bash "$root/scripts/check-file-sizes.sh"
# Tests and benchmarks on, whatever an earlier demo build left in the cache.
bash "$root/scripts/build.sh" -DCORRELOGRAM_BUILD_TESTS=ON -DCORRELOGRAM_BUILD_BENCH=ON
build=${BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-$(nproc)}"
bash "$root/scripts/robustness.sh"
