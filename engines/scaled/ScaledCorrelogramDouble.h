#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"
#include "engines/base/PieceWatch.h"
#include "engines/base/SimdPath.h"

class BlockedSums;
struct ScaledDoubleKernel;

// The scaled correlogram in double precision: the samples are taken as
// doubles, every product, sum, spread and coefficient is a double rounded on
// its own, and counts are 64-bit, so results stay right on recordings of any
// length. Trials, lags, segments and the three result rows are those of
// ScaledCorrelogram; what differs:
// - trial and segment counts are exact integers for any length;
// - a segment's sums are taken in chunks of 1024 samples, each summed left
//   to right, the chunk sums added in order;
// - every bin's running sum over segments and trials takes the order of
//   BlockedSums, with runs on the segment index within a trial;
// - a coefficient that rounding carries past +-1 counts as +-1 instead of
//   being dropped;
// - Fisher mode's z transform and its inverse are this engine's own fixed
//   sequences of operations (FisherDouble.h), the same on every CPU.
// Coefficients without a value (a segment of zero spread, NaN or infinite
// samples) are skipped as in single precision, and so are those of two
// spreads that rounding took below zero (flat segments). Knows nothing of the host.
//
// Bin j (0 ... 2W) belongs to lag e = W - j: it pairs sample s of A with
// sample s + (j - W) of B, so bin W is lag zero.
class ScaledCorrelogramDouble {
 public:
  // Coefficients are divided by this before the z transform and the
  // back-transformed results multiplied by it, so the transform never sees 1.
  static constexpr double FisherScale = 1.12;

  // Validates and sizes the engine with the rules of ScaledCorrelogram:
  // `refused` is 0 when accepted, 1 when the parameters cannot be used; a
  // refused engine holds no arrays. `path` chooses how full trials are
  // computed; every path gives the same bits, and SimdPath::Plain is the
  // per-segment reference loop.
  ScaledCorrelogramDouble(int32_t segmentSize, int32_t window, int32_t trialLength,
                          int32_t& refused, SimdPath path = SelectedSimdPath());
  ~ScaledCorrelogramDouble();
  ScaledCorrelogramDouble(const ScaledCorrelogramDouble&) = delete;
  ScaledCorrelogramDouble& operator=(const ScaledCorrelogramDouble&) = delete;

  // Runs the whole computation and finalizes the three result arrays. A
  // fisherFlag of exactly 1 selects Fisher mode. Allocates nothing. False
  // when the watch (WatchPieces) stopped it: every bin is then NaN with
  // count 0.
  bool Compute(const double* samplesA, int64_t countA, const double* samplesB,
               int64_t countB, int32_t fisherFlag);
  // The same for the bins of `bins` only (within 0 ... 2W+1); the others are
  // left NaN with count 0. The bins computed have the bits of a whole
  // Compute.
  bool Compute(const double* samplesA, int64_t countA, const double* samplesB,
               int64_t countB, int32_t fisherFlag, BinRange bins);
  // Asked between the pieces of every Compute from now on (null: none). The
  // engine does not own it.
  void WatchPieces(PieceWatch* watch) { pieceWatch = watch; }

  // 2W+1 elements each, NaN where a bin has no coefficient (count 0); null
  // after a refused construction.
  const double* GetCorrelogram() const { return correlogram.get(); }
  const double* GetCoefficientSums() const { return coefficientSums.get(); }
  const int64_t* GetCoefficientCounts() const { return coefficientCounts.get(); }
  // Per bin, the running sum the results were made from: of the
  // coefficients in plain mode, of their z terms in Fisher mode; 0 where a
  // bin has no coefficient.
  const double* GetRunningSums() const { return runningSums.get(); }
  int32_t BinCount() const { return binCount; }
  // The path Compute really takes: Plain when the requested one is not
  // available on this CPU or for these sizes.
  SimdPath ActivePath() const { return activePath; }

  // Every byte an engine of these sizes allocates on a vectorized path (one
  // on the plain path allocates less); 0 for sizes it refuses.
  static uint64_t BytesFor(int32_t segmentSize, int32_t window, int32_t trialLength);

  // For many pairs of one recording: each signal's full trials prepared
  // once (PrepareFullTrial) for all the pairs it takes part in, and each
  // pair's full trials added in trial order (AddPreparedTrial) to running
  // sums the caller keeps, then its other trials and results
  // (FinishAfterFullTrials). Each of these takes a range of bins, so that
  // ranges of one pair may run on different engines at once (on the same
  // sums and counts: they touch only their own bins). The results have the
  // bits of Compute. The signals of a pair have the same number of full
  // trials, trials 0 ... FullTrialCountFor - 1.
  //
  // Doubles of one prepared trial; 0 when an engine of these sizes on
  // `path` cannot prepare (its trials take the reference loop).
  static int64_t PreparedLengthFor(int32_t segmentSize, int32_t window, int32_t trialLength,
                                   SimdPath path);
  int64_t PreparedLength() const;
  // Trials that are full in both signals.
  static int64_t FullTrialCountFor(int32_t trialLength, int64_t countA, int64_t countB);
  // Prepares full trial `trial` of a signal of `count` samples into
  // `prepared` (PreparedLength() doubles). Allocates nothing.
  void PrepareFullTrial(const double* samples, int64_t count, int64_t trial,
                        double* prepared);
  // Adds full trial `trial` of the pair, both signals prepared, to the bins
  // of `bins` of the running sums and counts (BinCount() bins each, cleared
  // before the pair's first trial).
  void AddPreparedTrial(const double* samplesA, int64_t countA, const double* samplesB,
                        int64_t countB, int32_t fisherFlag, int64_t trial,
                        const double* preparedA, const double* preparedB, BinRange bins,
                        BlockedSums& pairSums, int64_t* pairCounts);
  // For several threads to share one pair: full trial `trial` of the pair
  // on its own, every bin, from unprepared samples. Writes the trial's sums
  // (as its runs and groups make them, BlockedSums::TakeTrial) to
  // trialSums[b] and its coefficient counts to trialCounts[b], BinCount()
  // each; entered in trial order with BlockedSums::AddTrial and the counts
  // added, they give the running sums AddPreparedTrial would. Allocates
  // nothing. Watched between its pieces (WatchPieces) as a Compute of this
  // one trial: false when the watch stopped it, the record then unfinished.
  bool RecordFullTrial(const double* samplesA, int64_t countA, const double* samplesB,
                       int64_t countB, int32_t fisherFlag, int64_t trial,
                       double* trialSums, int64_t* trialCounts);
  // Adds the pair's trials after its full ones to the bins of `bins` and
  // makes their results, as Compute of these bins leaves them. Watched as
  // Compute is (WatchPieces): false when stopped, the results then NaN with
  // count 0.
  bool FinishAfterFullTrials(const double* samplesA, int64_t countA, const double* samplesB,
                             int64_t countB, int32_t fisherFlag, BinRange bins,
                             BlockedSums& pairSums, int64_t* pairCounts);

  // Samples one piece of a full trial covers at most, beyond its lags: the
  // fast path takes long trials piece by piece, each of a power of two of
  // segments (at most a run of BlockedSums) within this many samples, and
  // is left to the plain loop where a piece and its largest lag together
  // exceed SpanLimit samples.
  static constexpr int64_t PieceSamples = 65536;
  static constexpr int64_t SpanLimit = int64_t{1} << 20;

 private:
  struct Layout;
  static Layout LayoutFor(int32_t segmentSize, int32_t window, int32_t trialLength);

  // Inclusive sample bounds of one trial in each signal, through the
  // reference loop.
  void ProcessTrial(int64_t startA, int64_t endA, int64_t startB, int64_t endB);
  void ProcessBin(int32_t bin, int64_t startA, int64_t endA, int64_t startB,
                  int64_t endB);
  // A trial of trialLength samples in both signals, piece by piece through
  // the kernel.
  // With `prepared` (the pair's two prepared trials) the kernel reads their
  // sums instead of making them.
  void ProcessFullTrial(int64_t trial, const double* preparedA = nullptr,
                        const double* preparedB = nullptr);
  // The bins of `bins` from zero, results NaN and counts 0.
  void ResetResults();
  void Finalize();
  // Trials `first` on, through the engine's watch, then Finalize and End;
  // false when stopped (results then NaN with count 0).
  bool SumTrialsFrom(int64_t first);
  // Points the computation at the pair's signals, the bins and the sums
  // and counts it adds to.
  void Begin(const double* A, int64_t NA, const double* B, int64_t NB, int32_t fisherFlag,
             BinRange range, BlockedSums& pairSums, int64_t* pairCounts);
  void End();

  int32_t segmentSize = 0;
  int32_t window = 0;
  int32_t trialLength = 0;
  int32_t binCount = 0;
  int32_t maxShift = 0;
  int32_t fisherMode = 0;
  int64_t pieceSegments = 0;
  int64_t pieceSpan = 0;  // samples one piece reads, before padding
  BinRange bins{0, 0};
  PieceWatch* pieceWatch = nullptr;
  WatchedPieces pieces;  // of the current Compute
  int64_t trialUnderWay = 0;
  std::unique_ptr<double[]> correlogram;
  std::unique_ptr<double[]> coefficientSums;
  std::unique_ptr<int64_t[]> coefficientCounts;
  std::unique_ptr<double[]> runningSums;
  std::unique_ptr<BlockedSums> sums;
  // The sums and counts the current computation adds to: the engine's own
  // in Compute, the caller's for prepared trials.
  BlockedSums* active = nullptr;
  int64_t* activeCounts = nullptr;
  const double* samplesA = nullptr;
  const double* samplesB = nullptr;
  int64_t countA = 0;
  int64_t countB = 0;
  SimdPath activePath = SimdPath::Plain;
  const ScaledDoubleKernel* kernel = nullptr;
  // The fast path's scratch, one allocation: segments by shift, then the
  // four sum arrays and the two sample copies of a piece.
  std::unique_ptr<double[]> scratch;
  double* segmentsByShift = nullptr;
  double* pieceArrays[6] = {};
};
