#pragma once

#include <cstdint>

// Lane-parallel summing of the double-precision classic correlogram's lagged
// products, built once per instruction set from ClassicDoubleKernel.inc. Each
// SIMD lane holds one bin's running sum and receives that bin's products in
// increasing t, so every bin sees exactly the roundings of the straightforward
// loop.
//
// The lanes of one accumulator (one register, or two where the broadcast is
// not folded into the product) hold neighbouring bins in decreasing order,
// and lane j works on sample t = i + j of A at step i. Lane j's lag is the
// accumulator's first lag minus j, so every lane meets the same sample of B:
// a step costs one contiguous load of A per register width, read in place and
// shared by all accumulators, and one broadcast of B per accumulator.
//
// The kernel takes one run of one trial (see BlockedSums.h): only the samples
// t of A inside the run are paired, so that each run's sums start from zero.
//
// This header is included by translation units compiled for wider
// instruction sets: it must hold declarations only, nothing inline.

// Samples of A the kernel may read beyond each end of the run, and lanes its
// scratch needs beyond the bins, on every instruction set.
constexpr int32_t ClassicDoubleKernelPadding = 16;

// One run of steps of one trial. t and s count from the trial's first sample.
struct ClassicDoubleKernelTask {
  // The run's sums (BlockedSums' run level), bin b at sums[b], zero for the
  // task's bins; the kernel adds each bin's run sum to it.
  double* sums;
  // Scratch for the run's sums in lane order: endBin - firstBin +
  // ClassicDoubleKernelPadding values, all zero; the kernel leaves them so.
  double* laneSums;
  int32_t window;
  // The bins firstBin ... endBin - 1 are summed.
  int32_t firstBin;
  int32_t endBin;
  // How many samples B has in this trial; B is read only at samples in it.
  int64_t lengthB;
  // The samples of A the run pairs: firstT <= t < endT.
  int64_t firstT;
  int64_t endT;
  // windowA[t - firstT + ClassicDoubleKernelPadding] holds A's trial sample t
  // for the run's samples and the ClassicDoubleKernelPadding beyond each end;
  // those outside the run are read but never paired, whatever they hold.
  const double* windowA;
  const double* trialB;
};

// The entry points of one instruction set, filled in by its own file. The
// engine picks one table by SimdPath; a table per set keeps that choice in one
// place when more entry points are added.
struct ClassicDoubleKernelEntries {
  void (*sumRun)(const ClassicDoubleKernelTask& task);
};

extern const ClassicDoubleKernelEntries ClassicDoubleKernelSse2;
extern const ClassicDoubleKernelEntries ClassicDoubleKernelAvx2;
extern const ClassicDoubleKernelEntries ClassicDoubleKernelAvx512;
