#pragma once

#include <cstdint>

// Lane-parallel summing of the classic correlogram's lagged products, built
// once per instruction set from ClassicKernel.inc. Each SIMD lane holds one
// bin's running sum and receives that bin's products in increasing t, so every
// bin sees exactly the roundings of the straightforward loop.
//
// The lanes of one register hold neighbouring bins, and lane j works on
// sample t = i + j of A at step i. With the bins ordered by falling lag, every
// lane of the register then meets the same sample of B, so a step costs one
// contiguous load of A shared by all registers, and one broadcast of B per
// register.
//
// This header is included by translation units compiled for wider
// instruction sets: it must hold declarations only, nothing inline.

// Lanes one call may write past the last bin, and samples of A the window
// must hold past the last step, on every instruction set.
constexpr int32_t ClassicKernelPadding = 64;

// One stretch of steps of one trial. t and s count from the trial's first
// sample.
struct ClassicKernelTask {
  // Running sums by position p = W - lag (p = 0 is lag +W, p = 2W lag -W),
  // writable for ClassicKernelPadding more.
  float* sums;
  int32_t window;
  // The positions firstPosition ... endPosition - 1 are summed; registers
  // may write throw-away sums up to ClassicKernelPadding past the last.
  int32_t firstPosition;
  int32_t endPosition;
  // How many samples each signal has in this trial.
  int64_t lengthA;
  int64_t lengthB;
  // The steps to take: firstStep <= i < endStep. The kernel itself skips the
  // steps at which no lane has a sample.
  int64_t firstStep;
  int64_t endStep;
  // windowA[i - firstStep] holds A's trial sample i, and 0 where i lies
  // outside the trial, for firstStep <= i < endStep + ClassicKernelPadding.
  const float* windowA;
  // B's trial, read only at samples that are in it.
  const float* trialB;
};

// The entry points of one instruction set's kernel. ClassicKernel_<set>.cpp
// fills in its set's table; the engine picks one through PickEntries
// (engines/base/SimdEntries.h).
struct ClassicKernelEntries {
  // Adds the task's lagged products to its running sums.
  void (*sumLaggedProducts)(const ClassicKernelTask& task);
};

extern const ClassicKernelEntries ClassicKernelSse2;
extern const ClassicKernelEntries ClassicKernelAvx2;
extern const ClassicKernelEntries ClassicKernelAvx512;
