#pragma once

#include <cstdint>
#include <memory>

#include "engines/base/BinRange.h"
#include "engines/scaled/ScaledKernel.h"
#include "engines/base/SimdPath.h"

// The vectorized computation of full trials for one engine: picks the kernel
// of an instruction-set path and owns the scratch it works in, sized once so
// that computing allocates nothing.
//
// The kernel works through a full trial in pieces whose scratch (about 80
// bytes per sample) stays in the caches. A trial of up to WholeTrialLimit
// samples is one piece. A longer one is cut at segment boundaries: piece p
// holds segments p*P ... p*P + P - 1 of every lag (P = PieceSegments, fewer
// in the last pieces) and spans the samples they read, P*S plus the largest
// lag. Every bin takes its coefficients segment after segment within a piece
// and piece after piece, the order of the plain loop, so the bits are those
// of the trial computed whole.
class ScaledFastPath {
 public:
  // Trials up to this many samples are computed whole; the segments of a
  // longer one are taken about PieceSamples samples at a time.
  static constexpr int32_t WholeTrialLimit = 16384;
  static constexpr int32_t PieceSamples = 4096;
  // Longest piece the path takes on: a piece this long (only from very long
  // segments or lags) is left to the plain loop rather than reserving that
  // much scratch.
  static constexpr int32_t SpanLimit = 1 << 20;

  // How trials of these sizes are cut.
  struct Layout {
    int32_t maxShift = 0;       // min(W, T - 1)
    int32_t pieceSegments = 0;  // P: segments of each lag per piece
    int32_t pieceSpan = 0;      // samples of the longest piece
    int64_t pieces = 0;         // per full trial; 0 for sizes no path takes
  };
  static Layout LayoutFor(int32_t segmentSize, int32_t window, int32_t trialLength);

  // Inactive (Active() false) for SimdPath::Plain, a path this CPU lacks, or
  // pieces longer than SpanLimit.
  ScaledFastPath(SimdPath path, int32_t segmentSize, int32_t window,
                 int32_t trialLength);

  bool Active() const { return entries != nullptr; }
  // Pieces of one full trial.
  int64_t PieceCount() const { return layout.pieces; }

  // The scratch an active path of these sizes holds, in bytes.
  static uint64_t ScratchBytes(int32_t segmentSize, int32_t window, int32_t trialLength);

  // Adds piece `piece` of one full trial's coefficients, for every lag of
  // `bins` smaller than the trial length, to the running sums and counts;
  // `a` and `b` point at the trial's first sample in each signal, and
  // `followingA/B` count the samples that come after the trial in each.
  // A trial's pieces are added in order.
  void AddFullTrialPiece(const float* a, int64_t followingA, const float* b,
                         int64_t followingB, int64_t piece, int32_t fisherMode,
                         BinRange bins, float* correlogram, int32_t* coefficientCounts);

  // Whether a path of these sizes would be active.
  static bool Usable(SimdPath path, int32_t segmentSize, int32_t window,
                     int32_t trialLength);

  // Floats in the record of one piece (every bin's terms, kept apart), 0
  // where recording is not possible: an inactive path, or a window as long
  // as the trial, whose two outermost lags the engine computes itself.
  // Known without making the path, whose scratch may be large.
  static int64_t RecordLengthFor(SimdPath path, int32_t segmentSize, int32_t window,
                                 int32_t trialLength);
  // Computes a piece's terms into `record` (RecordLengthFor floats) instead
  // of adding them to running sums. Any fast path of the same sizes may
  // record a piece that another one adds.
  void RecordFullTrialPiece(const float* a, int64_t followingA, const float* b,
                            int64_t followingB, int64_t piece, int32_t fisherMode,
                            float* record);
  // Adds a recorded piece's terms of a range of lag sizes to running sums
  // and counts, as AddFullTrialPiece would have added them. Only reads the
  // path: calls for disjoint ranges may run at once.
  void AddRecordedPiece(const ScaledRecordAdding& adding) const;

  // Doubles in one signal's prepared piece (the sums and spreads of its
  // segments at every start), 0 where it cannot be had: an inactive path,
  // or a window as long as the trial.
  static int64_t PreparedLengthFor(SimdPath path, int32_t segmentSize, int32_t window,
                                   int32_t trialLength);
  // Prepares piece `piece` of the trial whose first sample is at x into
  // `prepared` (PreparedLengthFor doubles). Any fast path of the same sizes
  // may prepare a piece that another one uses.
  void PreparePiece(const float* x, int64_t piece, double* prepared);
  // AddFullTrialPiece for every bin, with both signals' piece prepared.
  void AddPreparedPiece(const float* a, int64_t followingA, const float* b,
                        int64_t followingB, int64_t piece, int32_t fisherMode,
                        const double* preparedA, const double* preparedB,
                        float* correlogram, int32_t* coefficientCounts);

 private:
  // Segment sums and spreads a piece's kernel reads: the path's own, or
  // those prepared beforehand.
  struct SumArrays {
    const double* sumA;
    const double* spreadA;
    const double* sumB;
    const double* spreadB;
    bool prepared;
  };
  // Points the job at piece `piece` of a trial at a and b: its samples, its
  // length and its segments per lag size.
  void SelectPiece(const float*& a, int64_t& followingA, const float*& b,
                   int64_t& followingB, int64_t piece);
  void Run(const float* a, int64_t followingA, const float* b,
           int64_t followingB, int64_t piece, int32_t fisherMode, BinRange bins,
           float* correlogram, int32_t* coefficientCounts, float* record,
           const SumArrays& sums);
  SumArrays OwnSums() const;
  // Floats of one segment's row of a record: room for a whole vector past
  // the largest lag, in whole cache lines.
  static int32_t RecordStride(int32_t maxShift);

  const ScaledKernelEntries* entries = nullptr;  // null when inactive
  Layout layout;
  int32_t trialLength = 0;
  double* ownSums[4] = {};  // sumA, spreadA, sumB, spreadB in the scratch
  ScaledTrialJob job{};
  // The job's sizes for adding records: every piece's record is read with
  // the segments of a whole piece (those a piece does not have hold NaN).
  ScaledTrialJob recordJob{};
  // Segments per lag size 0 ... maxShift (zero beyond): of a whole trial,
  // of a whole piece, and of the piece at hand where it has fewer.
  std::unique_ptr<int32_t[]> trialSegments;
  std::unique_ptr<int32_t[]> wholePieceSegments;
  std::unique_ptr<int32_t[]> pieceSegments;
  std::unique_ptr<float[]> floatScratch;
  std::unique_ptr<double[]> doubleScratch;
};
