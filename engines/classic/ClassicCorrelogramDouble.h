#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engines/base/BinRange.h"
#include "engines/base/PieceWatch.h"
#include "engines/base/BlockedSums.h"
#include "engines/base/SimdPath.h"

struct ClassicDoubleKernelEntries;

// The classic cross-correlogram in double precision: the pairs, lags, trials
// and normalizations of ClassicCorrelogram, with the samples taken as given,
// every product and sum in double, counts in 64 bits and the trial count the
// exact ceiling of N / T. Each bin's terms are summed in the order of
// BlockedSums (runs aligned on the trial-relative positions t of A), so the
// error stays near 10^-12 of the sum of the terms' magnitudes however long
// the recording, and the bits are the same on every path, split and thread
// count. Knows nothing of the host.
//
// Bin k (0 ... 2W) pairs sample t of A with sample t + (k - W) of B, so bin W
// is lag zero.
class ClassicCorrelogramDouble {
 public:
  // Validates and sizes the engine with the rules of ClassicCorrelogram.
  // `refused` is 0 when accepted, 1 when the parameters cannot be used; a
  // refused engine holds no arrays. Runs `path`, or the widest supported one
  // below it on a CPU that lacks it; every path gives the same bits, and
  // Plain is the straightforward loop. Throws std::bad_alloc when BytesFor
  // cannot be had.
  ClassicCorrelogramDouble(int32_t window, int32_t trialLength, int32_t& refused,
                           SimdPath path = SelectedSimdPath());
  ~ClassicCorrelogramDouble();
  ClassicCorrelogramDouble(const ClassicCorrelogramDouble&) = delete;
  ClassicCorrelogramDouble& operator=(const ClassicCorrelogramDouble&) = delete;

  // Sums the lagged products of every trial and normalizes them: mode 1 by
  // the lag-zero pair count, 2 by each bin's count and then times the
  // lag-zero count, 3 by each bin's count (bins without pairs keep their 0); any other mode
  // leaves the raw sums. Empty or missing input fills the correlogram with
  // NaN, where the single-precision engine writes NoValue. Allocates nothing.
  // False when the watch (WatchPieces) stopped it: the correlogram is then
  // NaN throughout and the pair counts 0.
  bool Compute(const double* samplesA, int64_t countA, const double* samplesB,
               int64_t countB, int32_t normalizeMode);
  // The same for the bins of `bins` only (within 0 ... 2W+1); the others are
  // left with meaningless values. The bins computed have the bits of a whole
  // Compute. Pair counts are always complete.
  bool Compute(const double* samplesA, int64_t countA, const double* samplesB,
               int64_t countB, int32_t normalizeMode, BinRange bins);
  // Asked between the pieces of every Compute from now on (null: none). The
  // engine does not own it.
  void WatchPieces(PieceWatch* watch) { pieceWatch = watch; }

  // 2W+1 elements each; null after a refused construction.
  const double* GetCorrelogram() const { return correlogram.get(); }
  const int64_t* GetPairCounts() const { return pairCounts.get(); }
  int32_t BinCount() const { return binCount; }
  SimdPath ActivePath() const { return path; }

  // Every byte an engine of these sizes allocates, on any path; 0 for
  // parameters it refuses.
  static uint64_t BytesFor(int32_t window, int32_t trialLength);

 private:
  // One run of the trial that starts at sample `start`: A's trial samples
  // firstT ... endT-1, paired with B's lengthB.
  void SumRunPlain(int64_t start, int64_t firstT, int64_t endT, int64_t lengthB);
  void SumRunLanes(int64_t start, int64_t firstT, int64_t endT, int64_t lengthB);
  void CountPairs(int64_t lengthA, int64_t lengthB, int64_t trials);
  void Normalize(int32_t normalizeMode);

  int32_t window = 0;
  int32_t trialLength = 0;
  int32_t binCount = 0;
  BinRange bins{0, 0};  // the bins the current Compute fills
  PieceWatch* pieceWatch = nullptr;
  WatchedPieces pieces;  // of the current Compute
  SimdPath path = SimdPath::Plain;
  const ClassicDoubleKernelEntries* entries = nullptr;  // null on Plain
  std::unique_ptr<double[]> correlogram;
  std::unique_ptr<int64_t[]> pairCounts;
  // Every bin's running sums, in the one order of summation.
  std::optional<BlockedSums> sums;
  // The kernel's sums of one run in lane order, 2W+1 and padding lanes.
  std::unique_ptr<double[]> laneSums;
  // One run of A with the kernel's padding, where it reaches past the signal.
  std::unique_ptr<double[]> windowA;
  // The signals of the current Compute.
  const double* samplesA = nullptr;
  const double* samplesB = nullptr;
  int64_t countA = 0;
};
