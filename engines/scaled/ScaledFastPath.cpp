#include "engines/scaled/ScaledFastPath.h"

#include <algorithm>

#include "engines/scaled/ScaledCorrelogram.h"
#include "engines/base/SimdEntries.h"
#include "engines/base/TrialCounts.h"

namespace {

// The kernel of `path` itself, or null: Plain is the engine's per-segment
// loop, and a path this CPU lacks is left to that loop too rather than to a
// narrower kernel, since the engine reports the path it asked for as the one
// that runs.
const ScaledKernelEntries* EntriesFor(SimdPath path) {
  const PickedEntries<ScaledKernelEntries> picked =
      PickEntries(path, nullptr, ScaledKernelSse2, ScaledKernelAvx2, ScaledKernelAvx512);
  return picked.path == path ? picked.entries : nullptr;
}

}  // namespace

uint64_t ScaledFastPath::ScratchBytes(int32_t T) {
  if (T < 1 || T > TrialLengthLimit) return 0;
  const uint64_t padded = static_cast<uint64_t>(T) + ScaledKernelPadding;
  return padded * (sizeof(int32_t) + 2 * sizeof(float) + 9 * sizeof(double));
}

bool ScaledFastPath::Usable(SimdPath path, int32_t S, int32_t W, int32_t T) {
  return S >= 1 && W >= 1 && T >= 1 && S <= T && W <= T && T <= TrialLengthLimit &&
         EntriesFor(path) != nullptr;
}

int32_t ScaledFastPath::RecordStride(int32_t maxShift) {
  return (maxShift + ScaledKernelLanesLimit + 15) / 16 * 16;
}

int64_t ScaledFastPath::RecordLengthFor(SimdPath path, int32_t S, int32_t W, int32_t T) {
  // The largest lag must be below the trial length (W < T).
  if (!Usable(path, S, W, T) || W >= T) return 0;
  return 2 * SinglePrecisionSegmentCount(T, S) * RecordStride(W);
}

int64_t ScaledFastPath::PreparedLengthFor(SimdPath path, int32_t S, int32_t W, int32_t T) {
  if (!Usable(path, S, W, T) || W >= T) return 0;
  return 2 * (int64_t{T} + ScaledKernelPadding);
}

ScaledFastPath::ScaledFastPath(SimdPath path, int32_t S, int32_t W,
                               int32_t T) {
  if (!Usable(path, S, W, T)) return;
  entries = EntriesFor(path);

  const int32_t padded = T + ScaledKernelPadding;
  const int32_t maxShift = std::min(W, T - 1);
  // In a full trial a lag of size m leaves T - m samples on each side.
  segmentsByShift.reset(new int32_t[padded]());
  for (int32_t m = 0; m <= maxShift; ++m)
    segmentsByShift[m] = static_cast<int32_t>(SinglePrecisionSegmentCount(T - m, S));

  // Value-initialized: the kernels rely on zero padding after the widened
  // trial.
  floatScratch.reset(new float[2 * static_cast<size_t>(padded)]());
  doubleScratch.reset(new double[9 * static_cast<size_t>(padded)]());
  float* f = floatScratch.get();
  double* d = doubleScratch.get();

  job.segmentSize = S;
  job.window = W;
  job.trialLength = T;
  job.maxShift = maxShift;
  job.recordStride = RecordStride(maxShift);
  job.recordSideLength = int64_t{segmentsByShift[0]} * job.recordStride;
  job.fisherScale = ScaledCorrelogram::FisherScale;
  job.segmentsByShift = segmentsByShift.get();
  job.trialA = f;
  job.trialB = f + padded;
  double** arrays[] = {&job.wideA, &job.wideAA,  &job.wideB,
                       &job.wideBB, &job.sumA,   &job.spreadA,
                       &job.sumB,  &job.spreadB, &job.runs};
  for (double** array : arrays) {
    *array = d;
    d += padded;
  }
  ownSums[0] = job.sumA;
  ownSums[1] = job.spreadA;
  ownSums[2] = job.sumB;
  ownSums[3] = job.spreadB;
}

void ScaledFastPath::AddFullTrial(const float* a, int64_t followingA,
                                  const float* b, int64_t followingB,
                                  int32_t fisherMode, BinRange bins,
                                  float* correlogram,
                                  int32_t* coefficientCounts) {
  Run(a, followingA, b, followingB, fisherMode, bins, correlogram,
      coefficientCounts, nullptr, OwnSums());
}

ScaledFastPath::SumArrays ScaledFastPath::OwnSums() const {
  return {ownSums[0], ownSums[1], ownSums[2], ownSums[3], false};
}

void ScaledFastPath::PrepareTrial(const float* x, double* prepared) {
  entries->prepare(job, x, prepared, prepared + job.trialLength + ScaledKernelPadding);
}

void ScaledFastPath::AddPreparedTrial(const float* a, int64_t followingA,
                                      const float* b, int64_t followingB,
                                      int32_t fisherMode, const double* preparedA,
                                      const double* preparedB, float* correlogram,
                                      int32_t* coefficientCounts) {
  const int32_t half = job.trialLength + ScaledKernelPadding;
  Run(a, followingA, b, followingB, fisherMode, BinRange{0, 2 * job.window + 1},
      correlogram, coefficientCounts, nullptr,
      {preparedA, preparedA + half, preparedB, preparedB + half, true});
}

void ScaledFastPath::RecordFullTrial(const float* a, int64_t followingA,
                                     const float* b, int64_t followingB,
                                     int32_t fisherMode, float* record) {
  Run(a, followingA, b, followingB, fisherMode, BinRange{0, 2 * job.window + 1},
      nullptr, nullptr, record, OwnSums());
}

void ScaledFastPath::AddRecordedTrial(const ScaledRecordAdding& adding) const {
  entries->addRecord(job, adding);
}

void ScaledFastPath::Run(const float* a, int64_t followingA, const float* b,
                         int64_t followingB, int32_t fisherMode, BinRange bins,
                         float* correlogram, int32_t* coefficientCounts,
                         float* record, const SumArrays& sums) {
  job.samplesA = a;
  job.samplesB = b;
  job.copyTrial =
      followingA < ScaledKernelPadding || followingB < ScaledKernelPadding;
  job.fisherMode = fisherMode;
  job.firstBin = bins.first;
  job.endBin = bins.end;
  job.correlogram = correlogram;
  job.coefficientCounts = coefficientCounts;
  job.record = record;
  // A prepared kernel only reads the sums.
  job.prepared = sums.prepared ? 1 : 0;
  job.sumA = const_cast<double*>(sums.sumA);
  job.spreadA = const_cast<double*>(sums.spreadA);
  job.sumB = const_cast<double*>(sums.sumB);
  job.spreadB = const_cast<double*>(sums.spreadB);
  entries->fullTrial(job);
}
