#include "engines/scaled/ScaledCorrelogramDouble.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/base/BlockedSums.h"
#include "engines/base/MemoryBudget.h"
#include "engines/base/SimdEntries.h"
#include "engines/scaled/FisherDouble.h"
#include "engines/scaled/ScaledDoubleKernel.h"
#include "engines/scaled/LagRanges.h"

namespace {

// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int32_t WindowLimit = 1073741824;
constexpr int64_t ChunkLength = 1024;  // as the kernels' (ScaledDoubleKernel.inc)
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool Refused(int32_t S, int32_t W, int32_t T) {
  const double volume = static_cast<double>(S) * static_cast<double>(W) *
                        static_cast<double>(T);
  // The single-precision engine's rules: S <= T, W <= T, S*W*T > 0, and
  // what cannot be sized (both S and W negative pass the product test; a
  // window of 2^30 or more has no 32-bit bin count).
  return S > T || W > T || volume <= 0.0 || S < 1 || W < 1 || W >= WindowLimit || T < 1;
}

// Trials of T samples in a signal of `count`: the exact ceiling.
int64_t TrialsIn(int64_t count, int64_t T) { return count / T + (count % T != 0 ? 1 : 0); }

struct Sums {
  double a = 0.0, b = 0.0, aa = 0.0, bb = 0.0, ab = 0.0;
};

// The five sums of two segments of S samples: chunks of up to ChunkLength
// samples, each summed left to right from zero, the chunk sums added in
// order from zero.
Sums SegmentSums(const double* a, const double* b, int64_t S) {
  Sums total;
  for (int64_t c = 0; c < S; c += ChunkLength) {
    const int64_t end = std::min(S, c + ChunkLength);
    Sums chunk;
    for (int64_t i = c; i < end; ++i) {
      chunk.a += a[i];
      chunk.b += b[i];
      chunk.aa += a[i] * a[i];
      chunk.bb += b[i] * b[i];
      chunk.ab += a[i] * b[i];
    }
    total.a += chunk.a;
    total.b += chunk.b;
    total.aa += chunk.aa;
    total.bb += chunk.bb;
    total.ab += chunk.ab;
  }
  return total;
}

// The Pearson coefficient of two segments, or false when it has no value.
// Both spreads are computed by the same expression, so that a segment paired
// with itself gives a numerator equal to either spread and a root of their
// product equal to it as well: exactly 1.
bool SegmentCoefficient(const double* a, const double* b, int64_t S, double& r) {
  const Sums s = SegmentSums(a, b, S);
  const double n = static_cast<double>(S);
  const double spreadA = n * s.aa - s.a * s.a;
  const double spreadB = n * s.bb - s.b * s.b;
  const double d = spreadB * spreadA;
  // An ordered comparison: a NaN d passes and gives a NaN quotient. A spread
  // is below zero only by rounding, where the segment is flat or nearly so:
  // two of them make a positive d, but no coefficient.
  if (d <= 0.0 || spreadA < 0.0) return false;
  r = (n * s.ab - s.a * s.b) / std::sqrt(d);
  return r == r;
}

}  // namespace

struct ScaledCorrelogramDouble::Layout {
  int32_t maxShift = 0;
  int64_t pieceSegments = 0;
  int64_t pieceSpan = 0;
  bool fast = false;  // whether a vectorized path can take these sizes
  uint64_t resultBytes = 0;
  uint64_t scratchDoubles = 0;
};

ScaledCorrelogramDouble::Layout ScaledCorrelogramDouble::LayoutFor(int32_t S, int32_t W,
                                                                   int32_t T) {
  Layout layout;
  const int64_t bins = 2 * int64_t{W} + 1;
  layout.resultBytes = uint64_t(bins) * (3 * sizeof(double) + sizeof(int64_t)) +
                       sizeof(BlockedSums) + BlockedSums::BytesFor(bins);
  layout.maxShift = std::min(W, T - 1);
  // A piece is a power of two of segments, so that pieces never straddle a
  // run of BlockedSums::RunLength segments.
  int64_t segments = BlockedSums::RunLength;
  while (segments > 1 && segments * S > PieceSamples) segments /= 2;
  layout.pieceSegments = segments;
  layout.pieceSpan = std::min<int64_t>(T, segments * S + layout.maxShift);
  layout.fast = layout.pieceSpan <= SpanLimit;
  if (layout.fast)
    layout.scratchDoubles = uint64_t(layout.maxShift) + 1 + ScaledDoublePadding +
                            6 * (uint64_t(layout.pieceSpan) + ScaledDoublePadding);
  return layout;
}

uint64_t ScaledCorrelogramDouble::BytesFor(int32_t S, int32_t W, int32_t T) {
  if (Refused(S, W, T)) return 0;
  const Layout layout = LayoutFor(S, W, T);
  return layout.resultBytes + layout.scratchDoubles * sizeof(double);
}

ScaledCorrelogramDouble::ScaledCorrelogramDouble(int32_t S, int32_t W, int32_t T,
                                                 int32_t& refused, SimdPath path) {
  refused = 0;
  if (Refused(S, W, T)) {
    refused = 1;
    return;
  }
  segmentSize = S;
  window = W;
  trialLength = T;
  binCount = 2 * W + 1;
  const Layout layout = LayoutFor(S, W, T);
  maxShift = layout.maxShift;
  const PickedEntries<ScaledDoubleKernel> picked =
      PickEntries<ScaledDoubleKernel>(path, nullptr, ScaledDoubleKernelSse2,
                                      ScaledDoubleKernelAvx2, ScaledDoubleKernelAvx512);
  const ScaledDoubleKernel* wanted = layout.fast ? picked.entries : nullptr;
  // All the engine will hold, checked at once: each array alone may fit
  // where all of them together do not.
  EnsureMemoryFor(layout.resultBytes +
                  (wanted != nullptr ? layout.scratchDoubles * sizeof(double) : 0));
  correlogram.reset(new double[binCount]);
  coefficientSums.reset(new double[binCount]);
  coefficientCounts.reset(new int64_t[binCount]);
  runningSums.reset(new double[binCount]());
  sums.reset(new BlockedSums(binCount));
  if (wanted == nullptr) return;

  kernel = wanted;
  activePath = picked.path;
  pieceSegments = layout.pieceSegments;
  pieceSpan = layout.pieceSpan;
  // Value-initialized: the kernels read whole vectors past the values they
  // use, into lanes they discard, and the segment counts must be zero past
  // the largest lag.
  scratch.reset(new double[layout.scratchDoubles]());
  segmentsByShift = scratch.get();
  // In a full trial a lag of size m leaves T - m samples on each side.
  for (int32_t m = 0; m <= maxShift; ++m)
    segmentsByShift[m] = static_cast<double>((int64_t{T} - m) / S);
  double* next = segmentsByShift + maxShift + 1 + ScaledDoublePadding;
  for (double*& array : pieceArrays) {
    array = next;
    next += pieceSpan + ScaledDoublePadding;
  }
}

ScaledCorrelogramDouble::~ScaledCorrelogramDouble() = default;

bool ScaledCorrelogramDouble::Compute(const double* A, int64_t NA, const double* B,
                                      int64_t NB, int32_t fisherFlag) {
  return Compute(A, NA, B, NB, fisherFlag, BinRange{0, binCount});
}

bool ScaledCorrelogramDouble::Compute(const double* A, int64_t NA, const double* B,
                                      int64_t NB, int32_t fisherFlag, BinRange range) {
  if (!correlogram) return true;
  Begin(A, NA, B, NB, fisherFlag, range, *sums, coefficientCounts.get());
  ResetResults();
  if (NA <= 0 || NB <= 0 || A == nullptr || B == nullptr || bins.first >= bins.end) {
    End();
    return true;
  }
  sums->Clear(bins);
  return SumTrialsFrom(0);
}

// Trials `first` on of the pair Begin pointed at, watched, then the results.
bool ScaledCorrelogramDouble::SumTrialsFrom(int64_t first) {
  const int64_t T = trialLength;
  const int64_t trials = std::min(TrialsIn(countA, T), TrialsIn(countB, T));
  pieces.Start(pieceWatch, trials);
  for (int64_t i = first; i < trials && !pieces.Stopped(); ++i) {
    const int64_t start = i * T;
    const int64_t end = start + T;
    trialUnderWay = i;
    // Only a trial with T samples in both signals has the regular shape the
    // kernels rely on; ragged ones take the reference loop.
    if (kernel != nullptr && end <= countA && end <= countB)
      ProcessFullTrial(i);
    else
      ProcessTrial(start, std::min(countA, end) - 1, start, std::min(countB, end) - 1);
    active->EndTrial(bins, i);
    if (!pieces.Stopped()) pieces.TrialDone(i);
  }
  if (pieces.Stopped()) {
    ResetResults();
    End();
    return false;
  }
  Finalize();
  End();
  return true;
}

int64_t ScaledCorrelogramDouble::PreparedLengthFor(int32_t S, int32_t W, int32_t T,
                                                   SimdPath path) {
  if (Refused(S, W, T)) return 0;
  const Layout layout = LayoutFor(S, W, T);
  // A prepared trial holds every start's sums, so its pieces read them in
  // place; only a trial that one piece's scratch holds whole is prepared,
  // which also keeps a prepared trial small.
  if (!layout.fast || layout.pieceSpan != T) return 0;
  if (PickEntries<ScaledDoubleKernel>(path, nullptr, ScaledDoubleKernelSse2,
                                      ScaledDoubleKernelAvx2, ScaledDoubleKernelAvx512)
          .entries == nullptr)
    return 0;
  return 2 * (int64_t{T} + ScaledDoublePadding);
}

int64_t ScaledCorrelogramDouble::PreparedLength() const {
  if (kernel == nullptr || pieceSpan != trialLength) return 0;
  return 2 * (int64_t{trialLength} + ScaledDoublePadding);
}

int64_t ScaledCorrelogramDouble::FullTrialCountFor(int32_t T, int64_t NA, int64_t NB) {
  if (T < 1 || NA <= 0 || NB <= 0) return 0;
  return std::min(NA / T, NB / T);
}

// A prepared trial: the sums of the segment at every start, then their
// spreads, each T + ScaledDoublePadding values, zero past the last start.
void ScaledCorrelogramDouble::PrepareFullTrial(const double* samples, int64_t count,
                                               int64_t trial, double* prepared) {
  const int64_t T = trialLength;
  const int64_t stride = T + ScaledDoublePadding;
  const int64_t lastStart = T - segmentSize;
  const double* x = samples + trial * T;
  // The kernel reads up to ScaledDoublePadding samples past the trial.
  if (count - (trial + 1) * T < ScaledDoublePadding) {
    double* const copy = pieceArrays[4];
    std::fill(std::copy_n(x, T, copy), copy + T + ScaledDoublePadding, 0.0);
    x = copy;
  }
  kernel->prepareSums(x, segmentSize, lastStart, prepared, prepared + stride);
  for (double* values : {prepared, prepared + stride})
    std::fill(values + lastStart + 1, values + stride, 0.0);
}

void ScaledCorrelogramDouble::AddPreparedTrial(const double* A, int64_t NA, const double* B,
                                               int64_t NB, int32_t fisherFlag, int64_t trial,
                                               const double* preparedA,
                                               const double* preparedB, BinRange range,
                                               BlockedSums& pairSums,
                                               int64_t* pairCounts) {
  if (!correlogram) return;
  Begin(A, NA, B, NB, fisherFlag, range, pairSums, pairCounts);
  if (bins.first < bins.end) {
    const int64_t start = trial * trialLength;
    if (PreparedLength() > 0)
      ProcessFullTrial(trial, preparedA, preparedB);
    else
      ProcessTrial(start, start + trialLength - 1, start, start + trialLength - 1);
    active->EndTrial(bins, trial);
  }
  End();
}

bool ScaledCorrelogramDouble::RecordFullTrial(const double* A, int64_t NA, const double* B,
                                              int64_t NB, int32_t fisherFlag, int64_t trial,
                                              double* trialSums, int64_t* trialCounts) {
  if (!correlogram) return true;
  // The engine's own levels hold the trial while it is summed; Compute
  // clears them before it uses them again.
  std::fill_n(trialCounts, binCount, int64_t{0});
  Begin(A, NA, B, NB, fisherFlag, BinRange{0, binCount}, *sums, trialCounts);
  // A long trial is one unit of a trial team: watched within, as the one
  // trial of a Compute.
  pieces.Start(pieceWatch, 1);
  trialUnderWay = 0;
  sums->Clear(bins);
  const int64_t start = trial * trialLength;
  if (kernel != nullptr)
    ProcessFullTrial(trial);
  else
    ProcessTrial(start, start + trialLength - 1, start, start + trialLength - 1);
  sums->TakeTrial(bins, trialSums);
  End();
  return !pieces.Stopped();
}

bool ScaledCorrelogramDouble::FinishAfterFullTrials(const double* A, int64_t NA,
                                                    const double* B, int64_t NB,
                                                    int32_t fisherFlag, BinRange range,
                                                    BlockedSums& pairSums,
                                                    int64_t* pairCounts) {
  if (!correlogram) return true;
  Begin(A, NA, B, NB, fisherFlag, range, pairSums, pairCounts);
  ResetResults();
  // The trials after the full ones are ragged: the reference loop takes
  // them, slow on long trials, watched as Compute is.
  if (NA > 0 && NB > 0 && A != nullptr && B != nullptr && bins.first < bins.end)
    return SumTrialsFrom(FullTrialCountFor(trialLength, NA, NB));
  End();
  return true;
}

void ScaledCorrelogramDouble::Begin(const double* A, int64_t NA, const double* B, int64_t NB,
                                    int32_t fisherFlag, BinRange range,
                                    BlockedSums& pairSums, int64_t* pairCounts) {
  bins = {std::clamp(range.first, 0, binCount), std::clamp(range.end, 0, binCount)};
  if (bins.end < bins.first) bins.end = bins.first;
  // Unwatched unless Compute says otherwise.
  pieces.Start(nullptr, 0);
  samplesA = A;
  samplesB = B;
  countA = NA;
  countB = NB;
  fisherMode = fisherFlag;
  active = &pairSums;
  activeCounts = pairCounts;
}

void ScaledCorrelogramDouble::End() {
  samplesA = nullptr;
  samplesB = nullptr;
  active = nullptr;
  activeCounts = nullptr;
}

void ScaledCorrelogramDouble::ResetResults() {
  std::fill_n(correlogram.get(), binCount, NaN);
  std::fill_n(coefficientSums.get(), binCount, NaN);
  std::fill_n(coefficientCounts.get(), binCount, int64_t{0});
  std::fill_n(runningSums.get(), binCount, 0.0);
}

void ScaledCorrelogramDouble::ProcessTrial(int64_t startA, int64_t endA, int64_t startB,
                                           int64_t endB) {
  // A long trial is watched between its bins, every binsPerPiece of them.
  const int64_t binsPerPiece =
      std::max<int64_t>(PieceWork / (std::max(endA - startA, endB - startB) + 1), 1);
  const double binShare = 1.0 / std::max(bins.end - bins.first, 1);
  for (int32_t bin = bins.first; bin < bins.end; ++bin) {
    ProcessBin(bin, startA, endA, startB, endB);
    const int32_t done = bin - bins.first + 1;
    if (done % binsPerPiece == 0 && bin + 1 < bins.end &&
        !pieces.Within(trialUnderWay, done * binShare))
      return;
  }
}

void ScaledCorrelogramDouble::ProcessBin(int32_t bin, int64_t startA, int64_t endA,
                                         int64_t startB, int64_t endB) {
  const LagRanges ranges =
      LagRangesOf(static_cast<int64_t>(window) - bin, startA, endA, startB, endB);
  if (ranges.Empty()) return;
  const int64_t firstA = ranges.firstA;
  const int64_t firstB = ranges.firstB;

  const int64_t S = segmentSize;
  const int64_t segments = std::min(ranges.LengthA() / S, ranges.LengthB() / S);
  double* run = active->Run();
  const bool fisher = fisherMode == 1;
  const FisherDoubleDivisor scale = FisherDoubleDivisorOf(FisherScale);
  for (int64_t k = 0; k < segments; ++k) {
    double r;
    if (SegmentCoefficient(samplesA + firstA + k * S, samplesB + firstB + k * S, S, r)) {
      // Rounding may carry a coefficient past +-1: it counts as +-1.
      r = std::min(std::max(r, -1.0), 1.0);
      run[bin] += fisher ? FisherZDouble(r, scale) : r;
      activeCounts[bin] += 1;
    }
    if (k % BlockedSums::RunLength == BlockedSums::RunLength - 1) {
      active->EndRun(BinRange{bin, bin + 1}, k / BlockedSums::RunLength);
      // Bins of very long trials are watched every PieceRuns runs too.
      constexpr int64_t PieceRuns = 64;
      if (k / BlockedSums::RunLength % PieceRuns == PieceRuns - 1 && k + 1 < segments &&
          !pieces.Within(trialUnderWay, (bin - bins.first + static_cast<double>(k + 1) /
                                                                 static_cast<double>(segments)) /
                                            std::max(bins.end - bins.first, 1)))
        return;
    }
  }
}

void ScaledCorrelogramDouble::ProcessFullTrial(int64_t trial, const double* preparedA,
                                                const double* preparedB) {
  const int64_t T = trialLength;
  const int64_t S = segmentSize;
  const int64_t start = trial * T;
  // Lags as long as the trial (W = T) collapse both ranges to edge samples;
  // those two bins keep the reference loop.
  const BinRange fast{std::max(bins.first, window - maxShift),
                      std::min(bins.end, window + maxShift + 1)};
  ScaledDoublePiece piece{};
  piece.segmentSize = segmentSize;
  piece.window = window;
  piece.maxShift = maxShift;
  piece.fisherMode = fisherMode;
  piece.firstBin = fast.first;
  piece.endBin = fast.end;
  piece.trialLength = T;
  piece.fisherScale = FisherScale;
  piece.segmentsByShift = segmentsByShift;
  piece.sumA = pieceArrays[0];
  piece.spreadA = pieceArrays[1];
  piece.sumB = pieceArrays[2];
  piece.spreadB = pieceArrays[3];
  piece.runs = active->Run();
  piece.counts = activeCounts;
  const bool prepared = preparedA != nullptr && preparedB != nullptr;
  piece.preparedSums = prepared ? 1 : 0;
  const int64_t stride = T + ScaledDoublePadding;  // of a prepared trial's two halves
  // The kernels read up to ScaledDoublePadding samples past the trial; a
  // signal that ends sooner is read from a copy.
  const bool copyA = countA - (start + T) < ScaledDoublePadding;
  const bool copyB = countB - (start + T) < ScaledDoublePadding;
  const int64_t segments = T / S;
  for (int64_t first = 0; first < segments && fast.first < fast.end;
       first += pieceSegments) {
    const int64_t end = std::min(first + pieceSegments, segments);
    const int64_t base = start + first * S;
    const int64_t span = std::min(start + T - base, pieceSpan);
    piece.firstSegment = first;
    piece.endSegment = end;
    piece.a = samplesA + base;
    piece.b = samplesB + base;
    if (copyA) piece.a = std::copy_n(samplesA + base, span, pieceArrays[4]) - span;
    if (copyB) piece.b = std::copy_n(samplesB + base, span, pieceArrays[5]) - span;
    if (prepared) {
      // Only read: a piece with preparedSums writes none of its sums.
      piece.sumA = const_cast<double*>(preparedA) + first * S;
      piece.spreadA = const_cast<double*>(preparedA) + stride + first * S;
      piece.sumB = const_cast<double*>(preparedB) + first * S;
      piece.spreadB = const_cast<double*>(preparedB) + stride + first * S;
    }
    kernel->addPiece(piece);
    if (end % BlockedSums::RunLength == 0)
      active->EndRun(fast, end / BlockedSums::RunLength - 1);
    if (end < segments &&
        !pieces.Within(trialUnderWay, static_cast<double>(end) / static_cast<double>(segments)))
      return;
  }
  for (int32_t bin = bins.first; bin < bins.end; ++bin)
    if (!fast.Contains(bin)) ProcessBin(bin, start, start + T - 1, start, start + T - 1);
}

void ScaledCorrelogramDouble::Finalize() {
  for (int32_t bin = bins.first; bin < bins.end; ++bin) {
    const int64_t n = activeCounts[bin];
    coefficientCounts[bin] = n;
    if (n <= 0) continue;  // NaN already
    const double total = active->Result(bin);
    runningSums[bin] = total;
    if (fisherMode == 1) {
      coefficientSums[bin] = TanhDouble(total) * FisherScale;
      correlogram[bin] = TanhDouble(total / static_cast<double>(n)) * FisherScale;
    } else {
      coefficientSums[bin] = total;
      correlogram[bin] = total / static_cast<double>(n);
    }
  }
}
