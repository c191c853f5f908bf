#pragma once

// Which instruction-set path an engine runs. Every path gives bit-identical
// results; they differ only in how many bins are computed at once. `Plain` is
// the straightforward reference loop that the fast paths are checked against.
enum class SimdPath { Plain, Sse2, Avx2, Avx512 };

// Whether this CPU (and operating system) can run the path.
bool SimdPathSupported(SimdPath path);

// The widest path this CPU supports.
SimdPath BestSimdPath();

// The path that runs when `wanted` is asked for: wanted itself, or on a CPU
// that lacks it the widest supported path below it (Plain at the least).
SimdPath RunnableSimdPath(SimdPath wanted);

// The path engines use by default: BestSimdPath(), unless the environment
// variable CORRELOGRAM_SIMD names another (plain, sse2, avx2, avx512); a named
// path the CPU cannot run falls back to the best supported one below it.
SimdPath SelectedSimdPath();

const char* SimdPathName(SimdPath path);
