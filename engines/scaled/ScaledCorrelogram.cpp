/*
 * Sums Pearson coefficients of paired segments into one slot per lag bin, trial after trial, then
 * turns the sums into averages. A computation runs Begin, Finish and Finalize in that order;
 * Finish sends trials that are whole in both signals through the fast path when there is one, and
 * the others through ProcessTrial, ProcessBin and Accumulate. Until Finalize runs, correlogram
 * holds running sums, not averages, and coefficientCounts holds the number of terms behind each.
 * The recorded and prepared pieces follow the same scheme with sums the caller keeps, which
 * ResumeAfterFullTrials loads before it finishes the remaining trials.
 */
#include "engines/scaled/ScaledCorrelogram.h"

#include <algorithm>
#include <cmath>

#include "engines/scaled/FisherTransform.h"
#include "engines/base/MemoryBudget.h"
#include "engines/base/NoValue.h"
#include "engines/scaled/ScaledFastPath.h"
#include "engines/scaled/SegmentCorrelation.h"
#include "engines/base/TrialCounts.h"
#include "engines/scaled/LagRanges.h"

namespace {
// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int32_t WindowLimit = 1073741824;
}  // namespace

ScaledCorrelogram::ScaledCorrelogram(int32_t S, int32_t W, int32_t T,
                                     int32_t& refused, SimdPath path) {
  refused = 0;
  // Multiplied in double because the product of three 32-bit sizes can exceed any integer type
  // used here.
  const double volume = static_cast<double>(S) * static_cast<double>(W) *
                        static_cast<double>(T);
  // Besides the published rules (S <= T, W <= T, S*W*T > 0), turn away what
  // cannot be sized: both S and W negative pass the product test, and a
  // window of 2^30 or more has no 32-bit bin count.
  if (S > T || W > T || volume <= 0.0 || S < 1 || W < 1 || W >= WindowLimit ||
      T < 1) {
    // Returning before any member is set leaves binCount at 0 and the arrays null, which is how
    // Begin recognizes a refused engine.
    refused = 1;
    return;
  }
  segmentSize = S;
  window = W;
  trialLength = T;
  fisherMode = 0;
  // Cannot overflow after the window test: the largest accepted W, 1073741823, gives 2147483647
  // bins.
  binCount = 2 * W + 1;
  // All the engine will hold, checked at once: each array alone may fit
  // where the three together do not.
  EnsureMemoryFor(BytesFor(S, W, T, path));
  // These three arrays start uninitialized because Begin fills them on every run. Only the running
  // sums are zeroed here, since neither Clear nor Invalidate touches them.
  correlogram.reset(new float[binCount]);
  coefficientSums.reset(new float[binCount]);
  coefficientCounts.reset(new int32_t[binCount]);
  runningSums.reset(new float[binCount]());
  if (path != SimdPath::Plain) {
    // Kept only if it reports itself active, so a non-null fastPath and an activePath other than
    // Plain go together. Code below tests the pointer alone.
    fastPath.reset(new ScaledFastPath(path, S, W, T));
    if (fastPath->Active())
      activePath = path;
    else
      fastPath.reset();
  }
}

// Defined here rather than in the header, where ScaledFastPath is only declared: destroying the
// unique_ptr needs the complete type.
ScaledCorrelogram::~ScaledCorrelogram() { Release(); }

uint64_t ScaledCorrelogram::BytesFor(int32_t S, int32_t W, int32_t T, SimdPath path) {
  if (S < 1 || W < 1 || W >= WindowLimit || T < 1) return 0;
  // Widened before doubling, so the count is formed in 64 bits. Each bin costs 16 bytes over the
  // four arrays: W = 100 gives 201 bins and 3216 bytes before any fast-path scratch.
  const uint64_t bins = 2 * static_cast<uint64_t>(W) + 1;
  uint64_t bytes = bins * (3 * sizeof(float) + sizeof(int32_t));
  if (path != SimdPath::Plain && ScaledFastPath::Usable(path, S, W, T))
    bytes += sizeof(ScaledFastPath) + ScaledFastPath::ScratchBytes(S, W, T);
  return bytes;
}

void ScaledCorrelogram::Release() {
  correlogram.reset();
  coefficientSums.reset();
  coefficientCounts.reset();
  runningSums.reset();
}

void ScaledCorrelogram::Clear() {
  std::fill_n(correlogram.get(), binCount, 0.0f);
  std::fill_n(coefficientSums.get(), binCount, 0.0f);
  std::fill_n(coefficientCounts.get(), binCount, 0);
}

void ScaledCorrelogram::Invalidate() {
  std::fill_n(correlogram.get(), binCount, NoValue);
  std::fill_n(coefficientSums.get(), binCount, NoValue);
  std::fill_n(coefficientCounts.get(), binCount, 0);
}

bool ScaledCorrelogram::Compute(const float* A, int32_t NA, const float* B,
                                int32_t NB, int32_t fisherFlag) {
  return Compute(A, NA, B, NB, fisherFlag, BinRange{0, binCount});
}

bool ScaledCorrelogram::Compute(const float* A, int32_t NA, const float* B,
                                int32_t NB, int32_t fisherFlag,
                                BinRange range) {
  // True when Begin finds nothing to compute, as the results are then already marked as without
  // values. False comes only from Finish, when the watch stopped the run.
  return !Begin(A, NA, B, NB, fisherFlag, range) || Finish(0);
}

bool ScaledCorrelogram::Begin(const float* A, int32_t NA, const float* B,
                              int32_t NB, int32_t fisherFlag, BinRange range) {
  if (!correlogram || !coefficientSums || !coefficientCounts) return false;
  // After clamping, every index in the range is valid for the arrays. A reversed range simply
  // makes the bin loops run zero times.
  bins = {std::clamp(range.first, 0, binCount),
          std::clamp(range.end, 0, binCount)};
  Clear();
  if (NA <= 0 || NB <= 0 || A == nullptr || B == nullptr) {
    Invalidate();
    return false;
  }
  // Borrowed, not copied: the caller's buffers must stay alive until Finish drops these pointers.
  samplesA = A;
  samplesB = B;
  countA = NA;
  countB = NB;
  fisherMode = fisherFlag;
  return true;
}

bool ScaledCorrelogram::Finish(int64_t firstTrial) {
  const int64_t trials = TrialCount(trialLength, countA, countB);
  pieces.Start(pieceWatch, trials);
  for (int64_t i = firstTrial; i < trials && !pieces.Stopped(); ++i) {
    const int64_t start = i * trialLength;
    // Exclusive, while ProcessTrial takes inclusive bounds, hence the - 1 in its arguments. With
    // trialLength 1000 and countA 2500, trial 2 has start 2000 and end 3000, and its last sample
    // of A is 2499.
    const int64_t end = start + trialLength;
    trialUnderWay = i;
    // Only a trial with trialLength samples in both signals has the regular
    // shape the fast path relies on; ragged ones take the reference loop.
    if (fastPath && end <= countA && end <= countB)
      ProcessFullTrial(start, countA - end, countB - end);
    else
      ProcessTrial(start, std::min<int64_t>(countA, end) - 1, start,
                   std::min<int64_t>(countB, end) - 1);
    // A trial cut short by the watch must not be reported as done.
    if (!pieces.Stopped()) pieces.TrialDone(i);
  }
  samplesA = nullptr;
  samplesB = nullptr;
  // A stopped run leaves partial sums in correlogram, so they are replaced as a whole instead of
  // being averaged.
  if (pieces.Stopped()) {
    Invalidate();
    return false;
  }
  Finalize();
  return true;
}

int64_t ScaledCorrelogram::RecordLength() const {
  return ScaledFastPath::RecordLengthFor(activePath, segmentSize, window, trialLength);
}

int64_t ScaledCorrelogram::FullPieceCount(int32_t NA, int32_t NB) const {
  return FullPieceCountFor(segmentSize, window, trialLength, NA, NB);
}

int64_t ScaledCorrelogram::FullPieceCountFor(int32_t S, int32_t W, int32_t T, int32_t NA,
                                             int32_t NB) {
  return FullTrialCountFor(T, NA, NB) * ScaledFastPath::LayoutFor(S, W, T).pieces;
}

int64_t ScaledCorrelogram::FullTrialCountFor(int32_t T, int32_t NA, int32_t NB) {
  // The test on T also guards the division below. With T = 1000, NA = 2500 and NB = 3200, the
  // shorter signal allows 2 full trials.
  if (T < 1 || NA <= 0 || NB <= 0) return 0;
  // The trial count is rounded in single precision and may stop short of
  // the last whole trial.
  return std::min<int64_t>(std::min(NA, NB) / T, TrialCount(T, NA, NB));
}

ScaledCorrelogram::PieceAt ScaledCorrelogram::FullPieceAt(int64_t piece) const {
  // Needs a fast path, so callers must first see a nonzero RecordLength or PreparedLength. With 3
  // pieces per trial and trialLength 1000, piece 7 is piece 1 of the trial starting at sample
  // 2000.
  const int64_t pieces = fastPath->PieceCount();
  return {piece / pieces * trialLength, piece % pieces};
}

int64_t ScaledCorrelogram::TrialCount(int32_t T, int32_t NA, int32_t NB) {
  return std::min(SinglePrecisionTrialCount(NA, T), SinglePrecisionTrialCount(NB, T));
}

void ScaledCorrelogram::RecordFullPiece(const float* A, int32_t NA,
                                        const float* B, int32_t NB,
                                        int32_t fisherFlag, int64_t piece,
                                        float* record) {
  const PieceAt at = FullPieceAt(piece);
  // NA - end and NB - end count the samples after the trial; they are negative unless the piece
  // lies in a full trial, so piece must be below FullPieceCount.
  const int64_t end = at.start + trialLength;
  fastPath->RecordFullTrialPiece(A + at.start, NA - end, B + at.start, NB - end, at.piece,
                                 fisherFlag, record);
}

void ScaledCorrelogram::AddRecordedPiece(const float* record, int32_t firstLag,
                                         int32_t endLag, float* sums,
                                         int32_t* counts) const {
  fastPath->AddRecordedPiece({record, firstLag, endLag, sums, counts});
}

void ScaledCorrelogram::ProcessTrial(int64_t startA, int64_t endA,
                                     int64_t startB, int64_t endB) {
  if (startA < 0 || endA < 0 || startB < 0 || endB < 0) return;
  if (startA > endA || startB > endB) return;
  // A long trial is watched between its bins, every binsPerPiece of them.
  const int64_t binsPerPiece =
      std::max<int64_t>(PieceWork / (std::max(endA - startA, endB - startB) + 1), 1);
  // Turns finished bins into the fraction of the trial done: 10 of 40 bins give 0.25. The max
  // avoids dividing by zero for an empty range.
  const double binShare = 1.0 / std::max(bins.end - bins.first, 1);
  for (int32_t bin = bins.first; bin < bins.end; ++bin) {
    ProcessBin(bin, startA, endA, startB, endB);
    // The watch is not asked after the last bin, because Finish reports the whole trial next.
    const int32_t done = bin - bins.first + 1;
    if (done % binsPerPiece == 0 && bin + 1 < bins.end &&
        !pieces.Within(trialUnderWay, done * binShare))
      return;
  }
}

void ScaledCorrelogram::ProcessFullTrial(int64_t start, int64_t followingA,
                                         int64_t followingB) {
  // Piece after piece, so that each bin takes its segments in order; a
  // long trial is watched every piecesPerWatch pieces.
  const int64_t count = fastPath->PieceCount();
  const int64_t piecesPerWatch = std::max<int64_t>(
      PieceWork / (int64_t{ScaledFastPath::PieceSamples} * std::max(bins.end - bins.first, 1)),
      1);
  for (int64_t piece = 0; piece < count; ++piece) {
    // Adds straight into the arrays Accumulate uses, so full and ragged trials share one running
    // sum per bin.
    fastPath->AddFullTrialPiece(samplesA + start, followingA, samplesB + start, followingB,
                                piece, fisherMode, bins, correlogram.get(),
                                coefficientCounts.get());
    if ((piece + 1) % piecesPerWatch == 0 && piece + 1 < count &&
        !pieces.Within(trialUnderWay, static_cast<double>(piece + 1) / static_cast<double>(count)))
      return;
  }
  // A lag as long as the trial collapses both ranges to edge samples; those
  // two bins keep the reference loop.
  if (window == trialLength) {
    // With window and trialLength both 100, bin 0 has lag 100 and pairs only sample 99 of A with
    // sample 0 of B; the last bin mirrors this.
    const int64_t end = start + trialLength - 1;
    if (bins.Contains(0)) ProcessBin(0, start, end, start, end);
    if (bins.Contains(binCount - 1))
      ProcessBin(binCount - 1, start, end, start, end);
  }
}

void ScaledCorrelogram::ProcessBin(int32_t bin, int64_t startA, int64_t endA,
                                   int64_t startB, int64_t endB) {
  // With window 100, bin 130 has lag -30. In a trial of samples 0 to 999 this gives 0 to 969 of A
  // and 30 to 999 of B, so segment k starts at k * segmentSize in A and 30 samples later in B.
  const LagRanges ranges =
      LagRangesOf(static_cast<int64_t>(window) - bin, startA, endA, startB, endB);
  if (ranges.Empty()) return;

  // A ragged trial can leave ranges of different lengths, and a segment needs samples on both
  // sides.
  const int64_t segments = std::min(SinglePrecisionSegmentCount(ranges.LengthA(), segmentSize),
                                    SinglePrecisionSegmentCount(ranges.LengthB(), segmentSize));
  // Watched every PieceSegments segments too, for bins of very long trials.
  constexpr int64_t PieceSegments = int64_t{1} << 16;
  // Splitting into blocks keeps the order of k, so the single-precision sum is the same with or
  // without a watch.
  for (int64_t first = 0; first < segments; first += PieceSegments) {
    const int64_t end = std::min(segments, first + PieceSegments);
    for (int64_t k = first; k < end; ++k) {
      const int64_t offset = k * segmentSize;
      Accumulate(bin, SegmentCorrelation(samplesA + ranges.firstA + offset, segmentSize,
                                         samplesB + ranges.firstB + offset, segmentSize));
    }
    if (end < segments) {
      const double ofBin = static_cast<double>(end) / static_cast<double>(segments);
      const double binShare = 1.0 / std::max(bins.end - bins.first, 1);
      // Finished bins plus the finished part of this one: halfway through the fifth of 10 bins
      // gives 0.45.
      if (!pieces.Within(trialUnderWay, (bin - bins.first + ofBin) * binShare)) return;
    }
  }
}

void ScaledCorrelogram::Accumulate(int32_t bin, float u) {
  // A rejected coefficient adds neither a term nor a count, so it does not pull the average
  // towards zero. Exactly -1 and 1 are accepted.
  if (u == NoValue || std::isnan(u) || u < -1.0f || u > 1.0f) return;
  if (fisherMode == 1) {
    // z is rounded to single first and then added in single: adding the
    // double would round once and give a different sum.
    const float zSingle = static_cast<float>(FisherZ(static_cast<double>(u)));
    correlogram[bin] = correlogram[bin] + zSingle;
  } else {
    correlogram[bin] = correlogram[bin] + u;
  }
  coefficientCounts[bin] += 1;
}

void ScaledCorrelogram::Finalize() {
  for (int32_t bin = bins.first; bin < bins.end; ++bin) {
    const int32_t n = coefficientCounts[bin];
    // Saved first, because the branches below overwrite the sum in correlogram.
    runningSums[bin] = n > 0 ? correlogram[bin] : 0.0f;
    if (n <= 0) {
      correlogram[bin] = NoValue;
      coefficientSums[bin] = NoValue;
    } else if (fisherMode == 1) {
      const float zSum = correlogram[bin];
      // The sum row is taken before the average overwrites zSum.
      coefficientSums[bin] = static_cast<float>(
          static_cast<double>(std::tanh(zSum)) * FisherScale);
      // The average is taken among z values and only then transformed back. With zSum 1.2 and n 4,
      // zMean is 0.3 and the bin becomes about 0.326, while the sum row holds about 0.934.
      const float zMean = zSum / static_cast<float>(n);
      correlogram[bin] = static_cast<float>(
          static_cast<double>(std::tanh(zMean)) * FisherScale);
    } else {
      // Copied before the division: a sum of 1.5 over 3 coefficients leaves 1.5 here and 0.5 in
      // correlogram.
      coefficientSums[bin] = correlogram[bin];
      correlogram[bin] = correlogram[bin] / static_cast<float>(n);
    }
  }
}

int64_t ScaledCorrelogram::PreparedLength() const {
  return ScaledFastPath::PreparedLengthFor(activePath, segmentSize, window, trialLength);
}

ScaledCorrelogram::Sizes ScaledCorrelogram::SizesFor(int32_t S, int32_t W, int32_t T,
                                                     SimdPath path) {
  // An engine on a path its fast path cannot take for these sizes runs
  // Plain, and the fast path's lengths are 0 for such a path as well.
  return {path, ScaledFastPath::RecordLengthFor(path, S, W, T),
          ScaledFastPath::PreparedLengthFor(path, S, W, T)};
}

void ScaledCorrelogram::PrepareFullPiece(const float* X, int32_t /*count*/,
                                         int64_t piece, double* prepared) {
  const PieceAt at = FullPieceAt(piece);
  // Nothing checks the piece against the signal's length, so the caller must pick one inside a
  // full trial.
  fastPath->PreparePiece(X + at.start, at.piece, prepared);
}

void ScaledCorrelogram::AddPreparedPiece(const float* A, int32_t NA,
                                         const float* B, int32_t NB,
                                         int32_t fisherFlag, int64_t piece,
                                         const double* preparedA,
                                         const double* preparedB, float* sums,
                                         int32_t* counts) {
  const PieceAt at = FullPieceAt(piece);
  const int64_t end = at.start + trialLength;
  fastPath->AddPreparedPiece(A + at.start, NA - end, B + at.start, NB - end, at.piece,
                             fisherFlag, preparedA, preparedB, sums, counts);
}

void ScaledCorrelogram::ResumeAfterFullTrials(const float* A, int32_t NA,
                                              const float* B, int32_t NB,
                                              int32_t fisherFlag,
                                              const float* sums,
                                              const int32_t* counts) {
  // Must precede the copies, since Begin clears the arrays they fill.
  if (!Begin(A, NA, B, NB, fisherFlag, BinRange{0, binCount})) return;
  std::copy_n(sums, binCount, correlogram.get());
  std::copy_n(counts, binCount, coefficientCounts.get());
  // Starts at the first trial after the full ones, so sums must already contain every full piece
  // exactly once; a missing piece would not be added here.
  Finish(FullTrialCountFor(trialLength, NA, NB));
}
