#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"
#include "engines/base/PieceWatch.h"
#include "engines/base/SimdPath.h"

struct ClassicKernelEntries;

// Classic cross-correlogram of two single-precision signals cut into trials:
// per lag, the sum over all trials of the products of the sample pairs of one
// trial that lie that far apart, then normalized by pair counts in one of four
// modes. No mean is removed. Knows nothing of the host.
//
// Bin k (0 ... 2W) pairs sample t of A with sample t + (k - W) of B, so bin W
// is lag zero.
class ClassicCorrelogram {
 public:
  // Validates and sizes the engine. `refused` is 0 when accepted, 1 when the
  // parameters cannot be used; a refused engine holds no arrays. Runs the
  // instruction-set path SelectedSimdPath() names.
  ClassicCorrelogram(int32_t window, int32_t trialLength, int32_t& refused);
  // Runs `path`, or the widest supported one below it on a CPU that lacks it.
  // Every path gives the same bits; Plain is the straightforward loop.
  ClassicCorrelogram(int32_t window, int32_t trialLength, int32_t& refused,
                     SimdPath path);
  // Bytes an engine of these sizes made on `path` holds at most (the lane
  // paths' scratch counted unless `path` is Plain): what the constructor
  // checks against the memory budget, and what callers count per engine.
  static uint64_t BytesFor(int32_t window, int32_t trialLength,
                           SimdPath path = SelectedSimdPath());
  ~ClassicCorrelogram();
  ClassicCorrelogram(const ClassicCorrelogram&) = delete;
  ClassicCorrelogram& operator=(const ClassicCorrelogram&) = delete;

  // Sums the lagged products of every trial and normalizes them: mode 1 by
  // the lag-zero pair count, 2 by each bin's count times the lag-zero count,
  // 3 by each bin's count; any other mode leaves the raw sums. Empty or
  // missing input fills the correlogram with NoValue. Allocates nothing.
  // False when the watch (WatchPieces) stopped it: the correlogram is then
  // NoValue throughout.
  bool Compute(const float* samplesA, int32_t countA, const float* samplesB,
               int32_t countB, int32_t normalizeMode);
  // The same for the bins of `bins` only (within 0 ... 2W+1); the others are
  // left with meaningless values. The bins computed have the bits of a whole
  // Compute.
  bool Compute(const float* samplesA, int32_t countA, const float* samplesB,
               int32_t countB, int32_t normalizeMode, BinRange bins);
  // Asked between the pieces of every Compute from now on (null: none). The
  // engine does not own it.
  void WatchPieces(PieceWatch* watch) { pieceWatch = watch; }

  // 2W+1 elements each; null after a refused construction.
  const float* GetCorrelogram() const { return correlogram.get(); }
  const int32_t* GetPairCounts() const { return pairCounts.get(); }
  int32_t BinCount() const { return binCount; }
  SimdPath ActivePath() const { return path; }

 private:
  void Release();
  // Inclusive sample bounds of one trial in each signal.
  void ProcessTrial(int64_t startA, int64_t endA, int64_t startB, int64_t endB);
  void SumTrialPlain(int64_t start, int64_t endA, int64_t endB);
  void SumTrialLanes(int64_t start, int64_t lengthA, int64_t lengthB);
  void CountPairs(int64_t lengthA, int64_t lengthB, int64_t trials);
  void Normalize(int32_t normalizeMode);
  // Padded lane sums; counted in 64 bits since 2W+1 may be close to 2^31.
  size_t LaneSumCount() const;

  int32_t window = 0;
  int32_t trialLength = 0;
  int32_t binCount = 0;
  BinRange bins{0, 0};  // the bins the current Compute fills
  PieceWatch* pieceWatch = nullptr;
  WatchedPieces pieces;   // of the current Compute
  int64_t trialUnderWay = 0;
  std::unique_ptr<float[]> correlogram;
  std::unique_ptr<int32_t[]> pairCounts;
  SimdPath path = SimdPath::Plain;
  const ClassicKernelEntries* kernel = nullptr;  // null on Plain
  // Lane paths only: running sums by falling lag, padded, and a zero-padded
  // stretch of A.
  int64_t stretchLength = 0;
  int64_t fullTrials = 0;  // counted together at the end of Compute
  std::unique_ptr<float[]> laneSums;
  std::unique_ptr<float[]> windowA;
  const float* samplesA = nullptr;
  const float* samplesB = nullptr;
};
