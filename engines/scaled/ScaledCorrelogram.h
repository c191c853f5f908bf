#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"
#include "engines/base/PieceWatch.h"
#include "engines/base/SimdPath.h"

class ScaledFastPath;

// Scaled correlogram of two single-precision signals cut into trials: per lag,
// Pearson coefficients of consecutive segments, averaged plainly or through
// the Fisher z transform. Knows nothing of the host.
//
// Bin j (0 ... 2W) belongs to lag e = W - j: it pairs sample s of A with
// sample s + (j - W) of B, so bin W is lag zero.
class ScaledCorrelogram {
 public:
  // Coefficients are divided by this before the z transform and the
  // back-transformed averages multiplied by it, so the transform never sees 1.
  static constexpr double FisherScale = 1.12;

  // Validates and sizes the engine. `refused` is 0 when accepted, 1 when the
  // parameters cannot be used; a refused engine holds no arrays. `path`
  // chooses how full trials are computed; every path gives the same bits,
  // and SimdPath::Plain is the per-segment reference loop.
  ScaledCorrelogram(int32_t segmentSize, int32_t window, int32_t trialLength,
                    int32_t& refused, SimdPath path = SelectedSimdPath());
  ~ScaledCorrelogram();
  ScaledCorrelogram(const ScaledCorrelogram&) = delete;
  ScaledCorrelogram& operator=(const ScaledCorrelogram&) = delete;

  // Runs the whole computation and finalizes the three result arrays. A
  // fisherFlag of exactly 1 selects Fisher mode. Allocates nothing. False
  // when the watch (WatchPieces) stopped it: every bin is then without a
  // value.
  bool Compute(const float* samplesA, int32_t countA, const float* samplesB,
               int32_t countB, int32_t fisherFlag);
  // The same for the bins of `bins` only (within 0 ... 2W+1); the others are
  // left with meaningless values. The bins computed have the bits of a whole
  // Compute.
  bool Compute(const float* samplesA, int32_t countA, const float* samplesB,
               int32_t countB, int32_t fisherFlag, BinRange bins);
  // Asked between the pieces of every Compute from now on (null: none). The
  // engine does not own it.
  void WatchPieces(PieceWatch* watch) { pieceWatch = watch; }

  // A pair's full trials computed apart, added to running sums the caller
  // keeps (zero before the first trial, 2W+1 of each), and the pair's
  // results then made from those sums (ResumeAfterFullTrials). The results
  // have the bits of Compute; any engine of the same sizes and path may do
  // any step. The full trials are taken in pieces (ScaledFastPath.h: one
  // piece per trial unless trials are long), numbered trial after trial,
  // below FullPieceCount. Two ways:
  // - for several threads to share one pair, each piece's terms recorded
  //   (RecordFullPiece) and the records added in piece order
  //   (AddRecordedPiece);
  // - for many pairs of one recording, each signal's pieces prepared once
  //   (the sums of its segments at every start, the same in every pair it
  //   takes part in; PrepareFullPiece) and each pair's pieces added in
  //   order (AddPreparedPiece).
  //
  // Floats of one record; 0 when this engine cannot record (no fast path,
  // or a window as long as the trial).
  int64_t RecordLength() const;
  // The pieces of the leading trials that have trialLength samples in both
  // signals, the ones that are recorded or prepared.
  int64_t FullPieceCount(int32_t countA, int32_t countB) const;
  static int64_t FullPieceCountFor(int32_t segmentSize, int32_t window, int32_t trialLength,
                                   int32_t countA, int32_t countB);
  // Records full piece `piece` (below FullPieceCount) into `record`.
  void RecordFullPiece(const float* samplesA, int32_t countA,
                       const float* samplesB, int32_t countB,
                       int32_t fisherFlag, int64_t piece, float* record);
  // Adds the next full piece's record to the running sums, the bins of lag
  // sizes |e| in firstLag ... endLag - 1 (of 0 ... W). Calls for disjoint
  // ranges of lag sizes may run at once; each range takes the pieces in
  // order.
  void AddRecordedPiece(const float* record, int32_t firstLag, int32_t endLag,
                        float* sums, int32_t* counts) const;

  // Doubles of one prepared piece; 0 when this engine cannot prepare (no
  // fast path, or a window as long as the trial).
  int64_t PreparedLength() const;

  // What an engine of these sizes made on `path` would report, known
  // without making one (its scratch may be large): for callers that size
  // buffers of records or prepared pieces before their engines exist. The
  // path, by default the one engines take (read from the environment once,
  // here), is returned with the sizes: engines made on it agree with them.
  struct Sizes {
    SimdPath path;           // the path they hold for
    int64_t recordLength;    // RecordLength()
    int64_t preparedLength;  // PreparedLength()
  };
  static Sizes SizesFor(int32_t segmentSize, int32_t window, int32_t trialLength,
                        SimdPath path = SelectedSimdPath());
  // Bytes an engine of these sizes made on `path` holds: its result arrays
  // and its fast path's scratch. What the constructor checks against the
  // memory budget, and what callers count per engine in their estimates.
  static uint64_t BytesFor(int32_t segmentSize, int32_t window, int32_t trialLength,
                           SimdPath path = SelectedSimdPath());
  // Prepares full piece `piece` of a signal of `count` samples, which must
  // lie in a full trial of it.
  void PrepareFullPiece(const float* samples, int32_t count, int64_t piece,
                        double* prepared);
  // Adds full piece `piece` of the pair, both signals prepared, to the
  // running sums of every bin.
  void AddPreparedPiece(const float* samplesA, int32_t countA,
                        const float* samplesB, int32_t countB,
                        int32_t fisherFlag, int64_t piece,
                        const double* preparedA, const double* preparedB,
                        float* sums, int32_t* counts);
  // From the running sums and counts of the pair's full pieces: the trials
  // after them, and the results.
  void ResumeAfterFullTrials(const float* samplesA, int32_t countA,
                             const float* samplesB, int32_t countB,
                             int32_t fisherFlag, const float* sums,
                             const int32_t* counts);

  // 2W+1 elements each; null after a refused construction.
  const float* GetCorrelogram() const { return correlogram.get(); }
  const float* GetCoefficientSums() const { return coefficientSums.get(); }
  const int32_t* GetCoefficientCounts() const { return coefficientCounts.get(); }
  // Per bin, the running sum the results were made from: of the
  // coefficients in plain mode, of their z terms in Fisher mode; 0 where a
  // bin has no coefficient. For callers that pool sums over several
  // computations (trials apart, trial pairings).
  const float* GetRunningSums() const { return runningSums.get(); }
  int32_t BinCount() const { return binCount; }
  // The path Compute really takes: Plain when the requested one is not
  // available on this CPU or for these sizes.
  SimdPath ActivePath() const { return activePath; }

 private:
  void Release();
  void Clear();
  void Invalidate();
  // Clears the results of `range` and takes the signals: false (results
  // invalid) when there is nothing to compute.
  bool Begin(const float* samplesA, int32_t countA, const float* samplesB,
             int32_t countB, int32_t fisherFlag, BinRange range);
  // Trials `firstTrial` ... of the signals taken by Begin, then the results;
  // false when the watch stopped it.
  bool Finish(int64_t firstTrial);
  static int64_t TrialCount(int32_t trialLength, int32_t countA, int32_t countB);
  // The leading trials that have trialLength samples in both signals.
  static int64_t FullTrialCountFor(int32_t trialLength, int32_t countA, int32_t countB);
  // Inclusive sample bounds of one trial in each signal.
  void ProcessTrial(int64_t startA, int64_t endA, int64_t startB, int64_t endB);
  void ProcessBin(int32_t bin, int64_t startA, int64_t endA, int64_t startB,
                  int64_t endB);
  // A trial of trialLength samples in both signals, through the fast path
  // piece by piece; `following` counts the samples after it in each signal.
  void ProcessFullTrial(int64_t start, int64_t followingA, int64_t followingB);
  // Where full piece `piece` lies: its trial's first sample, and the piece
  // within the trial.
  struct PieceAt {
    int64_t start;
    int64_t piece;
  };
  PieceAt FullPieceAt(int64_t piece) const;
  void Accumulate(int32_t bin, float coefficient);
  void Finalize();

  int32_t segmentSize = 0;
  int32_t window = 0;
  int32_t trialLength = 0;
  int32_t binCount = 0;
  int32_t fisherMode = 0;
  BinRange bins{0, 0};  // the bins the current Compute fills
  PieceWatch* pieceWatch = nullptr;
  WatchedPieces pieces;   // of the current Compute
  int64_t trialUnderWay = 0;
  std::unique_ptr<float[]> correlogram;
  std::unique_ptr<float[]> coefficientSums;
  std::unique_ptr<int32_t[]> coefficientCounts;
  std::unique_ptr<float[]> runningSums;
  const float* samplesA = nullptr;
  const float* samplesB = nullptr;
  int32_t countA = 0;
  int32_t countB = 0;
  SimdPath activePath = SimdPath::Plain;
  std::unique_ptr<ScaledFastPath> fastPath;
};
