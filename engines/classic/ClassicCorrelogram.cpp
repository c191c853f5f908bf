#include "engines/classic/ClassicCorrelogram.h"

#include <algorithm>
#include <cstring>

#include "engines/classic/ClassicKernel.h"
#include "engines/classic/ClassicNormalization.h"
#include "engines/base/MemoryBudget.h"
#include "engines/base/NoValue.h"
#include "engines/base/SimdEntries.h"
#include "engines/base/TrialCounts.h"

namespace {
// 2W+1 bins must be countable in a signed 32-bit value.
constexpr int32_t WindowLimit = 1073741824;
// The lane paths copy A in stretches of at most this many steps, so their
// scratch stays small however long a trial is.
constexpr int64_t StretchLimit = 8192;
}  // namespace

ClassicCorrelogram::ClassicCorrelogram(int32_t W, int32_t T, int32_t& refused)
    : ClassicCorrelogram(W, T, refused, SelectedSimdPath()) {}

ClassicCorrelogram::ClassicCorrelogram(int32_t W, int32_t T, int32_t& refused,
                                       SimdPath wantedPath) {
  refused = 0;
  const double area = static_cast<double>(W) * static_cast<double>(T);
  // Besides the published rules (W <= T, W*T > 0), turn away what cannot be
  // sized: W and T both negative pass the product test, and a window of 2^30
  // or more has no 32-bit bin count.
  if (W > T || area <= 0.0 || W < 1 || W >= WindowLimit || T < 1) {
    refused = 1;
    return;
  }
  window = W;
  trialLength = T;
  binCount = 2 * W + 1;
  // The plain path is the engine's own loop.
  const PickedEntries<ClassicKernelEntries> picked = PickEntries(
      wantedPath, nullptr, ClassicKernelSse2, ClassicKernelAvx2, ClassicKernelAvx512);
  path = picked.path;
  kernel = picked.entries;
  if (kernel != nullptr)
    stretchLength = std::min<int64_t>(int64_t{T} + ClassicKernelPadding, StretchLimit);

  // All the engine will hold, checked at once: each array alone may fit
  // where they do not together.
  EnsureMemoryFor(BytesFor(W, T, kernel != nullptr ? path : SimdPath::Plain));

  correlogram.reset(new float[binCount]);
  pairCounts.reset(new int32_t[binCount]);
  if (kernel != nullptr) {
    laneSums.reset(new float[LaneSumCount()]);
    windowA.reset(new float[stretchLength + ClassicKernelPadding]);
  }
}

ClassicCorrelogram::~ClassicCorrelogram() { Release(); }

uint64_t ClassicCorrelogram::BytesFor(int32_t W, int32_t T, SimdPath path) {
  if (W < 1 || W >= WindowLimit || T < 1) return 0;
  const uint64_t bins = 2 * static_cast<uint64_t>(W) + 1;
  uint64_t bytes = bins * (sizeof(float) + sizeof(int32_t));
  // The lane sums, and one stretch of A with its padding.
  if (path != SimdPath::Plain)
    bytes += (bins + ClassicKernelPadding +
              static_cast<uint64_t>(std::min<int64_t>(int64_t{T} + ClassicKernelPadding,
                                                      StretchLimit)) +
              ClassicKernelPadding) *
             sizeof(float);
  return bytes;
}

size_t ClassicCorrelogram::LaneSumCount() const {
  return static_cast<size_t>(binCount) + ClassicKernelPadding;
}

void ClassicCorrelogram::Release() {
  correlogram.reset();
  pairCounts.reset();
  laneSums.reset();
  windowA.reset();
}

bool ClassicCorrelogram::Compute(const float* A, int32_t NA, const float* B,
                                 int32_t NB, int32_t normalizeMode) {
  return Compute(A, NA, B, NB, normalizeMode, BinRange{0, binCount});
}

bool ClassicCorrelogram::Compute(const float* A, int32_t NA, const float* B,
                                 int32_t NB, int32_t normalizeMode,
                                 BinRange range) {
  if (!correlogram || !pairCounts) return true;
  bins = {std::clamp(range.first, 0, binCount),
          std::clamp(range.end, 0, binCount)};
  std::fill_n(correlogram.get(), binCount, 0.0f);
  std::fill_n(pairCounts.get(), binCount, 0);
  if (NA <= 0 || NB <= 0 || A == nullptr || B == nullptr) {
    std::fill_n(correlogram.get(), binCount, NoValue);
    return true;
  }
  samplesA = A;
  samplesB = B;
  if (kernel != nullptr)
    std::fill_n(laneSums.get(), LaneSumCount(), 0.0f);
  fullTrials = 0;

  const int64_t trials = std::min(SinglePrecisionTrialCount(NA, trialLength),
                                  SinglePrecisionTrialCount(NB, trialLength));
  pieces.Start(pieceWatch, trials);
  for (int64_t i = 0; i < trials && !pieces.Stopped(); ++i) {
    const int64_t start = i * trialLength;
    const int64_t end = start + trialLength;
    trialUnderWay = i;
    ProcessTrial(start, std::min<int64_t>(NA, end) - 1, start,
                 std::min<int64_t>(NB, end) - 1);
    if (!pieces.Stopped()) pieces.TrialDone(i);
  }
  if (pieces.Stopped()) {
    std::fill_n(correlogram.get(), binCount, NoValue);
    std::fill_n(pairCounts.get(), binCount, 0);
    samplesA = nullptr;
    samplesB = nullptr;
    return false;
  }
  if (kernel != nullptr) {  // the lane sums run from lag +W down to -W
    std::reverse_copy(laneSums.get(), laneSums.get() + binCount,
                      correlogram.get());
    CountPairs(trialLength, trialLength, fullTrials);
  }
  Normalize(normalizeMode);
  samplesA = nullptr;
  samplesB = nullptr;
  return true;
}

void ClassicCorrelogram::ProcessTrial(int64_t startA, int64_t endA,
                                      int64_t startB, int64_t endB) {
  if (startA < 0 || endA < 0 || startB < 0 || endB < 0) return;
  if (startA != startB) return;
  const int64_t lengthA = endA - startA + 1;
  const int64_t lengthB = endB - startB + 1;
  if (lengthA <= 0 || lengthB <= 0) return;
  if (kernel == nullptr)
    SumTrialPlain(startA, endA, endB);
  else
    SumTrialLanes(startA, lengthA, lengthB);
  // Every bin is counted, whichever are summed: the lag-zero count
  // normalizes them all.
  if (kernel != nullptr && lengthA == trialLength && lengthB == trialLength)
    ++fullTrials;
  else
    CountPairs(lengthA, lengthB, 1);
}

// The reference: each bin receives its products in increasing t, one rounding
// per product and per sum.
void ClassicCorrelogram::SumTrialPlain(int64_t start, int64_t endA,
                                       int64_t endB) {
  const bool watched = (endA - start + 1) * (bins.end - bins.first) >= PieceWork;
  for (int64_t t = start; t <= endA; ++t) {
    if (watched && (t - start) % StretchLimit == StretchLimit - 1 &&
        !pieces.Within(trialUnderWay, static_cast<double>(t - start) /
                                          static_cast<double>(endA - start + 1)))
      return;
    const float a = samplesA[t];
    // Bin k pairs t with s = t + k - W.
    const int64_t lo = std::max(t + bins.first - window, start);
    const int64_t hi = std::min(t + bins.end - 1 - window, endB);
    for (int64_t s = lo; s <= hi; ++s) {
      const int64_t k = s - t + window;
      const float product = a * samplesB[s];
      correlogram[k] = correlogram[k] + product;
    }
  }
}

// Hands the trial to the lane kernel one stretch of steps at a time, each
// with the part of A it reaches copied into zero-padded scratch, so that the
// kernel may load whole vectors at the trial's edges. B is read in place.
void ClassicCorrelogram::SumTrialLanes(int64_t start, int64_t lengthA,
                                       int64_t lengthB) {
  float* const scratch = windowA.get();
  for (int64_t firstStep = -ClassicKernelPadding; firstStep < lengthA;
       firstStep += stretchLength) {
    const int64_t endStep = std::min(lengthA, firstStep + stretchLength);
    const int64_t windowEnd = endStep + ClassicKernelPadding;
    const int64_t copyFirst = std::clamp<int64_t>(0, firstStep, windowEnd);
    const int64_t copyEnd = std::clamp<int64_t>(lengthA, copyFirst, windowEnd);
    std::fill(scratch, scratch + (copyFirst - firstStep), 0.0f);
    std::memcpy(scratch + (copyFirst - firstStep), samplesA + start + copyFirst,
                static_cast<size_t>(copyEnd - copyFirst) * sizeof(float));
    std::fill(scratch + (copyEnd - firstStep), scratch + (windowEnd - firstStep),
              0.0f);

    ClassicKernelTask task;
    task.sums = laneSums.get();
    task.window = window;
    // Position p holds bin 2W - p.
    task.firstPosition = binCount - bins.end;
    task.endPosition = binCount - bins.first;
    task.lengthA = lengthA;
    task.lengthB = lengthB;
    task.firstStep = firstStep;
    task.endStep = endStep;
    task.windowA = scratch;
    task.trialB = samplesB + start;
    kernel->sumLaggedProducts(task);
    if (lengthA * (bins.end - bins.first) >= PieceWork && endStep < lengthA &&
        !pieces.Within(trialUnderWay,
                       static_cast<double>(endStep) / static_cast<double>(lengthA)))
      return;
  }
}

// A trial adds to bin k (lag d = k - W) one pair for each t with 0 <= t <
// lengthA and 0 <= t + d < lengthB. Integer sums are exact in any order, so
// trials of the same lengths are counted at once; the totals never exceed
// the shorter signal's sample count.
void ClassicCorrelogram::CountPairs(int64_t lengthA, int64_t lengthB,
                                    int64_t trials) {
  for (int32_t k = 0; k < binCount; ++k) {
    const int64_t pairs = LagPairs(lengthA, lengthB, static_cast<int64_t>(k) - window);
    pairCounts[k] += static_cast<int32_t>(pairs * trials);
  }
}

void ClassicCorrelogram::Normalize(int32_t mode) {
  const int64_t zeroLagPairs = pairCounts[window];
  for (int32_t k = bins.first; k < bins.end; ++k)
    correlogram[k] = NormalizedSum(correlogram[k], pairCounts[k], zeroLagPairs, mode);
}
