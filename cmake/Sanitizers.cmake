# CORRELOGRAM_SANITIZE=ON builds everything that runs without a real host
# (engines, conversions, both gateways, the stand-in host and every
# GoogleTest suite) with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer. Any finding aborts the test that made it.
#
# The Octave plug-ins and the benchmarks are left out of this build: a
# sanitized plug-in would need the sanitizer runtime preloaded into Octave,
# and a sanitized benchmark measures the sanitizer.
#
#   CC=clang CXX=clang++ cmake -S . -B build-asan -DCORRELOGRAM_SANITIZE=ON
#
# Clang is preferred: its -fsanitize=undefined includes float-cast-overflow
# (a NaN or out-of-range double turned into an integer), which matters most
# for the parameter conversions; it is named explicitly for GCC.
option(CORRELOGRAM_SANITIZE
       "Build the host-free code and its tests with ASan, LSan and UBSan" OFF)

# CORRELOGRAM_FUZZ=ON (Clang only) is the sanitizer build with coverage
# instrumentation for libFuzzer, plus the fuzz targets of tests/checks/fuzz/.
option(CORRELOGRAM_FUZZ "Build the libFuzzer targets of the gateways (Clang)" OFF)
if(CORRELOGRAM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CORRELOGRAM_FUZZ needs Clang (CXX=clang++)")
  endif()
  set(CORRELOGRAM_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(CORRELOGRAM_SANITIZE)
  set(correlogram_sanitizers
    -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=all)
  # -ffp-contract=off stays in force from the top level: sanitized results
  # must be the same bits as the normal build's.
  add_compile_options(${correlogram_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(${correlogram_sanitizers})
  set(CORRELOGRAM_BUILD_BENCH OFF)
endif()

# CORRELOGRAM_SANITIZE_THREADS=ON builds the same host-free code and tests
# with ThreadSanitizer instead, for the many-pairs runner's threads (it cannot
# be combined with AddressSanitizer).
option(CORRELOGRAM_SANITIZE_THREADS "Build the host-free code and its tests with TSan" OFF)
if(CORRELOGRAM_SANITIZE_THREADS)
  if(CORRELOGRAM_SANITIZE)
    message(FATAL_ERROR "CORRELOGRAM_SANITIZE_THREADS excludes CORRELOGRAM_SANITIZE")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
  set(CORRELOGRAM_BUILD_BENCH OFF)
endif()
