#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"
#include "engines/scaled/ScaledKernel.h"
#include "engines/base/SimdPath.h"

// The vectorized computation of full trials for one engine: picks the kernel
// of an instruction-set path and owns the scratch it works in, sized once for
// the engine's trial length so that computing allocates nothing.
class ScaledFastPath {
 public:
  // Scratch grows with the trial length (about 80 bytes per sample); longer
  // trials are left to the plain loop rather than reserving that much.
  static constexpr int32_t TrialLengthLimit = 1 << 20;

  // Inactive (Active() false) for SimdPath::Plain, a path this CPU lacks, or
  // a trial longer than TrialLengthLimit.
  ScaledFastPath(SimdPath path, int32_t segmentSize, int32_t window,
                 int32_t trialLength);

  bool Active() const { return entries != nullptr; }

  // The scratch an active path for trials of this length holds, in bytes.
  static uint64_t ScratchBytes(int32_t trialLength);

  // Adds one full trial's coefficients for every lag of `bins` smaller than
  // the trial length to the running sums and counts; `a` and `b` point at the trial's
  // first sample in each signal, and `followingA/B` count the samples that
  // come after the trial in each.
  void AddFullTrial(const float* a, int64_t followingA, const float* b,
                    int64_t followingB, int32_t fisherMode, BinRange bins,
                    float* correlogram, int32_t* coefficientCounts);

  // Whether a path of these sizes would be active.
  static bool Usable(SimdPath path, int32_t segmentSize, int32_t window,
                     int32_t trialLength);

  // Floats in the record of one full trial (every bin's terms, kept apart),
  // 0 where recording is not possible: an inactive path, or a window as long
  // as the trial, whose two outermost lags the engine computes itself.
  // Known without making the path, whose scratch may be large.
  static int64_t RecordLengthFor(SimdPath path, int32_t segmentSize, int32_t window,
                                 int32_t trialLength);
  // Computes a full trial's terms into `record` (RecordLengthFor floats)
  // instead of adding them to running sums. Any fast path of the same sizes
  // may record a trial that another one adds.
  void RecordFullTrial(const float* a, int64_t followingA, const float* b,
                       int64_t followingB, int32_t fisherMode, float* record);
  // Adds a recorded trial's terms of a range of lag sizes to running sums
  // and counts, as AddFullTrial would have added them. Only reads the path:
  // calls for disjoint ranges may run at once.
  void AddRecordedTrial(const ScaledRecordAdding& adding) const;

  // Doubles in one signal's prepared trial (the sums and spreads of its
  // segments at every start), 0 where it cannot be had: an inactive path,
  // or a window as long as the trial.
  static int64_t PreparedLengthFor(SimdPath path, int32_t segmentSize, int32_t window,
                                   int32_t trialLength);
  // Prepares the trial of trialLength samples at x into `prepared`
  // (PreparedLengthFor doubles). Any fast path of the same sizes may prepare
  // a trial that another one uses.
  void PrepareTrial(const float* x, double* prepared);
  // AddFullTrial for every bin, with both signals' trials already prepared.
  void AddPreparedTrial(const float* a, int64_t followingA, const float* b,
                        int64_t followingB, int32_t fisherMode,
                        const double* preparedA, const double* preparedB,
                        float* correlogram, int32_t* coefficientCounts);

 private:
  // Segment sums and spreads a trial's kernel reads: the path's own, or
  // those prepared beforehand.
  struct SumArrays {
    const double* sumA;
    const double* spreadA;
    const double* sumB;
    const double* spreadB;
    bool prepared;
  };
  void Run(const float* a, int64_t followingA, const float* b,
           int64_t followingB, int32_t fisherMode, BinRange bins,
           float* correlogram, int32_t* coefficientCounts, float* record,
           const SumArrays& sums);
  SumArrays OwnSums() const;
  // Floats of one segment's row of a record: room for a whole vector past
  // the largest lag, in whole cache lines.
  static int32_t RecordStride(int32_t maxShift);

  const ScaledKernelEntries* entries = nullptr;  // null when inactive
  double* ownSums[4] = {};  // sumA, spreadA, sumB, spreadB in the scratch
  ScaledTrialJob job{};
  std::unique_ptr<int32_t[]> segmentsByShift;
  std::unique_ptr<float[]> floatScratch;
  std::unique_ptr<double[]> doubleScratch;
};
