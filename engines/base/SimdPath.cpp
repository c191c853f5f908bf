/*
 * Tests at run time which instruction sets the CPU has and settles on one path, going from wide to
 * narrow; a path named in the environment passes the same support test before it is returned.
 */
#include "engines/base/SimdPath.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool SimdPathSupported(SimdPath path) {
  switch (path) {
    case SimdPath::Plain:
    case SimdPath::Sse2:  // part of every x86-64 CPU
      return true;
    case SimdPath::Avx2:
      // Every CPU with AVX2 in practice, but not by definition.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case SimdPath::Avx512:
      // All four subsets must be present: a CPU with avx512f alone is given a narrower path.
      return __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
  }
  return false;
}

SimdPath BestSimdPath() {
  if (SimdPathSupported(SimdPath::Avx512)) return SimdPath::Avx512;
  if (SimdPathSupported(SimdPath::Avx2)) return SimdPath::Avx2;
  return SimdPath::Sse2;
}

// Steps down by enumerator value, so SimdPath must stay ordered from narrowest to widest: Avx512
// (3) on a CPU with just AVX2 and FMA becomes 2, Avx2, and stops.
SimdPath RunnableSimdPath(SimdPath wanted) {
  // Plain is always supported, so the search ends there at the latest.
  while (wanted != SimdPath::Plain && !SimdPathSupported(wanted))
    wanted = static_cast<SimdPath>(static_cast<int>(wanted) - 1);
  return wanted;
}

SimdPath SelectedSimdPath() {
  const char* name = std::getenv("CORRELOGRAM_SIMD");
  if (name == nullptr) return BestSimdPath();
  // Stays in force when the name matches none of the four exactly, as with "AVX2" in capitals.
  SimdPath wanted = BestSimdPath();
  for (SimdPath p : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2,
                     SimdPath::Avx512})
    if (std::strcmp(name, SimdPathName(p)) == 0) wanted = p;
  return RunnableSimdPath(wanted);
}

// SelectedSimdPath compares the environment variable with these strings, so renaming one changes
// the accepted setting.
const char* SimdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Plain: return "plain";
    case SimdPath::Sse2: return "sse2";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
  }
  return "unknown";
}
