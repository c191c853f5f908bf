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
  // 1 when sumA/spreadA/sumB/spreadB already hold both signals' sums at
  // every start (ScaledPrepare*, one signal at a time): the kernel then
  // neither widens nor sums, and only reads them.
  int32_t prepared;
  double* sumA;  // per segment start: sum of the segment's samples
  double* spreadA;  // per segment start: n * sum of squares - sum * sum
  double* sumB;
  double* spreadB;
  double* runs;  // sums of shorter runs on the way to exact window sums
  float* correlogram;  // the engine's per-bin running sums ...
  int32_t* coefficientCounts;  // ... and counts, updated in place
  // Null, or where the trial's terms are written instead of being added to
  // the running sums (every bin; correlogram and coefficientCounts are then
  // not used). The term of segment k of the lag of size m goes to
  // record[k * recordStride + m] for lags e = m >= 0 and to
  // record[recordSideLength + k * recordStride + m] for lags e = -m < 0: the
  // coefficient or its z, or NaN where none is taken. Entries of segments a
  // lag does not have are left as they are.
  float* record;
  int32_t recordStride;  // at least maxShift + ScaledKernelLanesLimit
  int64_t recordSideLength;
};

// The most single-precision lanes of any kernel's vectors: a record's rows
// leave room for a whole vector past the largest lag.
constexpr int32_t ScaledKernelLanesLimit = 16;

// Adds the terms of lag sizes firstLag ... endLag - 1 (of both signs) of a
// trial recorded with the job's sizes to the running sums and counts: every
// bin's terms in segment order, as the kernel adds them when it does not
// record. Only those bins are read and written, and the job is only read,
// so calls for disjoint ranges of lag sizes may run at once.
struct ScaledRecordAdding {
  const float* record;
  int32_t firstLag;
  int32_t endLag;
  float* correlogram;
  int32_t* coefficientCounts;
};

// The entry points of one instruction set's kernel. ScaledKernel_<set>.cpp
// fills in its set's table; engines pick one through PickEntries
// (engines/base/SimdEntries.h).
struct ScaledKernelEntries {
  // Computes one full trial as the job describes.
  void (*fullTrial)(const ScaledTrialJob& job);
  // Prepares one signal's trial (trialLength samples from x) for kernels run
  // with `prepared`: the sums and spreads of its segments at every start,
  // exactly as the kernel computes them for a sliding signal, into sum and
  // spread (trialLength + ScaledKernelPadding elements each, like the
  // scratch), working in the job's wideA, wideAA and runs.
  void (*prepare)(const ScaledTrialJob& job, const float* x, double* sum, double* spread);
  // Adds the terms of a recorded trial (ScaledRecordAdding).
  void (*addRecord)(const ScaledTrialJob& job, const ScaledRecordAdding& adding);
  // The logarithm of the z transform (FisherLog.inc) as the kernel's vectors
  // compute it, y[i] = log x[i] for i < count; must give the bits of
  // FisherLog (FisherTransform.h). For the tests and the sweep.
  void (*fisherLog)(const double* x, double* y, int64_t count);
  // The z terms of coefficients u[i] in -1 ... 1 as the kernel computes them
  // (z = 0.5 log((v + 1) / (1 - v)), v = u / scale, rounded to single), for
  // i < count; must give the bits of FisherZ rounded to single
  // (FisherTransform.h). For the tests, the sweep and the benchmark.
  void (*fisherTerms)(const float* u, float* z, int64_t count, double scale);
};

extern const ScaledKernelEntries ScaledKernelSse2;
extern const ScaledKernelEntries ScaledKernelAvx2;
extern const ScaledKernelEntries ScaledKernelAvx512;
