#include "engines/classic/ClassicCorrelogramDouble.h"

#include <algorithm>
#include <limits>

#include "engines/base/MemoryBudget.h"
#include "engines/base/SimdEntries.h"
#include "engines/classic/ClassicDoubleKernel.h"
#include "engines/classic/ClassicNormalization.h"

namespace {
// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int32_t WindowLimit = 1073741824;
constexpr int64_t RunLength = BlockedSums::RunLength;
constexpr int64_t Padding = ClassicDoubleKernelPadding;
// A run of A with the kernel's padding at both ends.
constexpr int64_t WindowLength = RunLength + 2 * Padding;

// The rules of the single-precision engine: W <= T and W*T > 0, and what
// cannot be sized turned away too (both negative pass the product test, a
// window of 2^30 or more has no 32-bit bin count).
bool Accepted(int32_t W, int32_t T) {
  const double area = static_cast<double>(W) * static_cast<double>(T);
  return !(W > T || area <= 0.0 || W < 1 || W >= WindowLimit || T < 1);
}

// Exact, for a count of at least 0 and a divisor of at least 1.
int64_t CeilingOf(int64_t count, int64_t divisor) {
  return count / divisor + (count % divisor != 0 ? 1 : 0);
}
}  // namespace

uint64_t ClassicCorrelogramDouble::BytesFor(int32_t W, int32_t T) {
  if (!Accepted(W, T)) return 0;
  const uint64_t bins = 2 * static_cast<uint64_t>(W) + 1;
  return bins * (sizeof(double) + sizeof(int64_t)) +
         BlockedSums::BytesFor(static_cast<int64_t>(bins)) +
         (bins + Padding + WindowLength) * sizeof(double);
}

ClassicCorrelogramDouble::ClassicCorrelogramDouble(int32_t W, int32_t T,
                                                   int32_t& refused,
                                                   SimdPath wantedPath) {
  refused = 0;
  if (!Accepted(W, T)) {
    refused = 1;
    return;
  }
  window = W;
  trialLength = T;
  binCount = 2 * W + 1;
  const PickedEntries<ClassicDoubleKernelEntries> picked =
      PickEntries<ClassicDoubleKernelEntries>(wantedPath, nullptr, ClassicDoubleKernelSse2,
                                              ClassicDoubleKernelAvx2,
                                              ClassicDoubleKernelAvx512);
  path = picked.path;
  entries = picked.entries;

  // All the engine will hold, checked at once: each array alone may fit
  // where they do not together. The scratch is held on every path so that
  // BytesFor need not know the CPU.
  EnsureMemoryFor(BytesFor(W, T));
  correlogram.reset(new double[binCount]);
  pairCounts.reset(new int64_t[binCount]);
  sums.emplace(int64_t{binCount});
  // Zero once: the kernel leaves the scratch as it found it.
  laneSums.reset(new double[static_cast<size_t>(binCount) + Padding]());
  windowA.reset(new double[WindowLength]);
}

ClassicCorrelogramDouble::~ClassicCorrelogramDouble() = default;

bool ClassicCorrelogramDouble::Compute(const double* A, int64_t NA,
                                       const double* B, int64_t NB,
                                       int32_t normalizeMode) {
  return Compute(A, NA, B, NB, normalizeMode, BinRange{0, binCount});
}

bool ClassicCorrelogramDouble::Compute(const double* A, int64_t NA,
                                       const double* B, int64_t NB,
                                       int32_t normalizeMode, BinRange range) {
  if (!correlogram) return true;
  bins = {std::clamp(range.first, 0, binCount), std::clamp(range.end, 0, binCount)};
  if (bins.end < bins.first) bins.end = bins.first;
  std::fill_n(correlogram.get(), binCount, 0.0);
  std::fill_n(pairCounts.get(), binCount, int64_t{0});
  if (NA <= 0 || NB <= 0 || A == nullptr || B == nullptr) {
    std::fill_n(correlogram.get(), binCount, std::numeric_limits<double>::quiet_NaN());
    return true;
  }

  sums->Clear(bins);

  samplesA = A;
  samplesB = B;
  countA = NA;
  const int64_t T = trialLength;
  const int64_t trials = std::min(CeilingOf(NA, T), CeilingOf(NB, T));
  pieces.Start(pieceWatch, trials);
  if (bins.first < bins.end) {
    // A long trial is watched every runsPerPiece runs.
    const int64_t runsPerPiece =
        std::max<int64_t>(PieceWork / (RunLength * (bins.end - bins.first)), 1);
    for (int64_t i = 0; i < trials && !pieces.Stopped(); ++i) {
      const int64_t start = i * T;
      const int64_t lengthA = std::min(NA - start, T);
      const int64_t lengthB = std::min(NB - start, T);
      const int64_t runs = CeilingOf(lengthA, RunLength);
      for (int64_t r = 0; r < runs; ++r) {
        const int64_t firstT = r * RunLength;
        const int64_t endT = std::min(lengthA, firstT + RunLength);
        if (entries == nullptr)
          SumRunPlain(start, firstT, endT, lengthB);
        else
          SumRunLanes(start, firstT, endT, lengthB);
        // The trial's end folds in its last run.
        if (r + 1 < runs) sums->EndRun(bins, r);
        if (r % runsPerPiece == runsPerPiece - 1 && r + 1 < runs &&
            !pieces.Within(i, static_cast<double>(r + 1) / static_cast<double>(runs)))
          break;
      }
      if (pieces.Stopped()) break;
      sums->EndTrial(bins, i);
      pieces.TrialDone(i);
    }
    if (pieces.Stopped()) {
      std::fill_n(correlogram.get(), binCount, std::numeric_limits<double>::quiet_NaN());
      samplesA = nullptr;
      samplesB = nullptr;
      return false;
    }
    for (int32_t k = bins.first; k < bins.end; ++k) correlogram[k] = sums->Result(k);
  }

  // Trials before the last are whole in both signals; pair counts are exact
  // integers, so they are counted together.
  const int64_t lastStart = (trials - 1) * T;
  CountPairs(T, T, trials - 1);
  CountPairs(std::min(NA - lastStart, T), std::min(NB - lastStart, T), 1);
  Normalize(normalizeMode);
  samplesA = nullptr;
  samplesB = nullptr;
  return true;
}

// The reference: each bin receives its products of the run in increasing t,
// one rounding per product and per sum, into BlockedSums' run level.
void ClassicCorrelogramDouble::SumRunPlain(int64_t start, int64_t firstT,
                                           int64_t endT, int64_t lengthB) {
  const double* const trialA = samplesA + start;
  const double* const trialB = samplesB + start;
  double* const run = sums->Run();
  for (int64_t t = firstT; t < endT; ++t) {
    const double a = trialA[t];
    // Bin k pairs t with s = t + k - W, for 0 <= s < lengthB.
    const int64_t lo = std::max<int64_t>(bins.first, window - t);
    const int64_t hi = std::min<int64_t>(bins.end - 1, lengthB - 1 - t + window);
    for (int64_t k = lo; k <= hi; ++k) {
      const double product = a * trialB[t + k - window];
      run[k] = run[k] + product;
    }
  }
}

// Hands the run to the lane kernel. A is read in place where the kernel's
// padding lies inside the signal, that is everywhere but at its two ends;
// there the run is copied into zero-padded scratch. B is read in place.
void ClassicCorrelogramDouble::SumRunLanes(int64_t start, int64_t firstT,
                                           int64_t endT, int64_t lengthB) {
  const int64_t windowFirst = start + firstT - Padding;  // in A
  const int64_t windowEnd = start + endT + Padding;
  const double* stretch = samplesA + std::max<int64_t>(windowFirst, 0);
  if (windowFirst < 0 || windowEnd > countA) {
    double* const scratch = windowA.get();
    const int64_t copyFirst = std::max<int64_t>(windowFirst, 0);
    const int64_t copyEnd = std::min(windowEnd, countA);
    std::fill(scratch, scratch + (copyFirst - windowFirst), 0.0);
    std::copy(samplesA + copyFirst, samplesA + copyEnd, scratch + (copyFirst - windowFirst));
    std::fill(scratch + (copyEnd - windowFirst), scratch + (windowEnd - windowFirst), 0.0);
    stretch = scratch;
  }

  ClassicDoubleKernelTask task;
  task.sums = sums->Run();
  task.laneSums = laneSums.get();
  task.window = window;
  task.firstBin = bins.first;
  task.endBin = bins.end;
  task.lengthB = lengthB;
  task.firstT = firstT;
  task.endT = endT;
  task.windowA = stretch;
  task.trialB = samplesB + start;
  entries->sumRun(task);
}

// A trial adds to bin k (lag d = k - W) one pair for each t with 0 <= t <
// lengthA and 0 <= t + d < lengthB.
void ClassicCorrelogramDouble::CountPairs(int64_t lengthA, int64_t lengthB,
                                          int64_t trials) {
  if (trials <= 0) return;
  for (int32_t k = 0; k < binCount; ++k) {
    pairCounts[k] += LagPairs(lengthA, lengthB, static_cast<int64_t>(k) - window) * trials;
  }
}

void ClassicCorrelogramDouble::Normalize(int32_t mode) {
  const int64_t zeroLagPairs = pairCounts[window];
  for (int32_t k = bins.first; k < bins.end; ++k)
    correlogram[k] = NormalizedSum(correlogram[k], pairCounts[k], zeroLagPairs, mode);
}
