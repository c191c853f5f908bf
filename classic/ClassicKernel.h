#pragma once

#include <cstdint>

// Lane-parallel summing of the classic correlogram's lagged products, built
// once per instruction set from ClassicKernel.inc. Each SIMD lane holds one
// bin's running sum and receives that bin's products in increasing t, so every
// bin sees exactly the roundings of the straightforward loop.
//
// This header is included by translation units compiled for wider
// instruction sets: it must hold declarations only, nothing inline.

// Lanes one call may read or write past the last bin, and samples the B
// window must extend past the pairs in use on each side.
constexpr int32_t ClassicKernelPadding = 256;

// One stretch of t of one trial. t and s count from the trial's first sample.
struct ClassicKernelTask {
  // Running sums of all 2W+1 bins, writable for ClassicKernelPadding more.
  float* sums;
  int32_t window;
  // The trial's samples of A, and how many each signal has in this trial.
  const float* trialA;
  int64_t lengthA;
  int64_t lengthB;
  // The stretch of t to add: firstT <= t < endT, within 0 ... lengthA.
  int64_t firstT;
  int64_t endT;
  // windowB[i] holds B's trial sample s = windowStart + i, and 0 where s lies
  // outside the trial; it covers firstT - W - ClassicKernelPadding <= s <
  // endT + W + ClassicKernelPadding, with windowStart the first of these.
  const float* windowB;
  int64_t windowStart;
};

using ClassicKernel = void (*)(const ClassicKernelTask& task);

void SumLaggedProductsSse2(const ClassicKernelTask& task);
void SumLaggedProductsAvx2(const ClassicKernelTask& task);
void SumLaggedProductsAvx512(const ClassicKernelTask& task);
