#pragma once

#include <cstdint>

// Interface between the engine and the vectorized trial kernels. The kernels
// are compiled once per instruction set (ScaledKernel_*.cpp), so this header
// holds only plain data and declarations: nothing here may be emitted as
// shared inline code from a translation unit built for a wider instruction set.

// Elements every scratch array holds beyond the trial length: the kernels read
// whole vectors past the last used position instead of handling a tail.
constexpr int32_t ScaledKernelPadding = 128;

// One full trial: trialLength samples of each signal, both starting at the
// same index. Scratch arrays hold trialLength + ScaledKernelPadding elements;
// the padding of wideA/AA/B/BB must be zero.
struct ScaledTrialJob {
  int32_t segmentSize;
  int32_t window;
  int32_t trialLength;
  // Largest lag size the kernel handles, min(window, trialLength - 1); a lag
  // as large as the trial collapses to edge samples and is left to the engine.
  int32_t maxShift;
  int32_t fisherMode;  // 1 selects the z transform
  // Only the bins firstBin ... endBin - 1 are computed.
  int32_t firstBin;
  int32_t endBin;
  double fisherScale;  // coefficients are divided by it before the transform
  // Segments of a lag of each size 0 ... maxShift in a full trial (never
  // increasing with the size), zero beyond maxShift.
  const int32_t* segmentsByShift;
  const float* samplesA;  // first sample of the trial in each signal
  const float* samplesB;
  // The kernel reads up to ScaledKernelPadding samples past the trial (into
  // lanes it then discards). When either signal may end sooner, copyTrial is
  // 1 and it works on copies in trialA/B instead.
  int32_t copyTrial;
  float* trialA;
  float* trialB;
  double* wideA;  // samples widened to double
  double* wideAA;  // squares rounded to single, then widened
  double* wideB;
  double* wideBB;
  double* sumA;  // per segment start: sum of the segment's samples
  double* spreadA;  // per segment start: n * sum of squares - sum * sum
  double* sumB;
  double* spreadB;
  double* runs;  // sums of shorter runs on the way to exact window sums
  float* correlogram;  // the engine's per-bin running sums ...
  int32_t* coefficientCounts;  // ... and counts, updated in place
};

void ScaledFullTrialSse2(const ScaledTrialJob& job);
void ScaledFullTrialAvx2(const ScaledTrialJob& job);
void ScaledFullTrialAvx512(const ScaledTrialJob& job);

// The logarithm of the z transform (FisherLog.inc) as each kernel's vectors
// compute it, y[i] = log x[i] for i < count; each must give the bits of
// FisherLog (FisherTransform.h). For the tests and the sweep.
void FisherLogSse2(const double* x, double* y, int64_t count);
void FisherLogAvx2(const double* x, double* y, int64_t count);
void FisherLogAvx512(const double* x, double* y, int64_t count);
