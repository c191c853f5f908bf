#!/usr/bin/env bash
# The robustness runs beside the normal build (docs/robustness.md): the
# sanitizer build and its ctest, the many-pairs runner under ThreadSanitizer,
# then the fuzz build, its seed corpus, and each fuzz target for a bounded
# time. Any finding fails the script.
#
#   CORRELOGRAM_FUZZ_SECONDS  seconds per fuzz target (default 60)
#   ASAN_BUILD_DIR, TSAN_BUILD_DIR, FUZZ_BUILD_DIR, JOBS  as for build.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
seconds=${CORRELOGRAM_FUZZ_SECONDS:-60}
asan=${ASAN_BUILD_DIR:-$root/build-asan}
fuzz=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# Leaks are checked at exit (LeakSanitizer), and a use of a stack variable
# after its function returned is caught too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

echo "== sanitizer build (ASan, LSan, UBSan) in $asan"
CC=clang CXX=clang++ cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORRELOGRAM_SANITIZE=ON >/dev/null
cmake --build "$asan" -j "$jobs"
ctest --test-dir "$asan" --output-on-failure -j "$jobs"

# The runner's threads under ThreadSanitizer: its own tests only, the rest
# has no threads.
tsan=${TSAN_BUILD_DIR:-$root/build-tsan}
echo "== ThreadSanitizer build of the many-pairs runner in $tsan"
CC=clang CXX=clang++ cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORRELOGRAM_SANITIZE_THREADS=ON >/dev/null
cmake --build "$tsan" -j "$jobs" --target runner_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  "$tsan/tests/runner/runner_tests" --gtest_brief=1

echo "== fuzz build in $fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORRELOGRAM_FUZZ=ON -DCORRELOGRAM_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs"
ctest --test-dir "$fuzz/tests/checks/fuzz" --output-on-failure   # every seed once

# All targets at once, so the fuzzing takes about $seconds s however many
# there are; each keeps about one core busy (the many-pairs targets keep
# their threads to two cores). New inputs go to a working corpus in the
# build folder (kept between runs), the committed seeds are read only. A
# single allocation over 64 MiB counts as a failure: the targets keep every
# case far below that (docs/robustness.md).
echo "== fuzzing each target for $seconds s"
mkdir -p "$fuzz/artifacts"
pids=()
targets=(velloric ostrand velloric_pairs ostrand_pairs)
for target in "${targets[@]}"; do
  mkdir -p "$fuzz/corpus/$target"
  "$fuzz/tests/checks/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -malloc_limit_mb=64 -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$target-" \
    "$fuzz/corpus/$target" "$root/tests/checks/fuzz/corpus/$target" >"$fuzz/$target-fuzz.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  log="$fuzz/${targets[$i]}-fuzz.log"
  if wait "${pids[$i]}"; then
    echo "${targets[$i]}_fuzz: $(grep -E '^Done [0-9]+ runs' "$log")"
  else
    failed=1
    echo "${targets[$i]}_fuzz FAILED; the end of $log:"
    tail -n 80 "$log"
  fi
done
[ "$failed" -eq 0 ] || { echo "Crash inputs are in $fuzz/artifacts/"; exit 1; }
