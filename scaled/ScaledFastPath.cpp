/*
 * Runs full trials through the vectorized kernel of one instruction set. The constructor picks the
 * kernel, tabulates segments per lag size and lays out the scratch arrays, all reachable through
 * one job structure. Run then fills in what differs from trial to trial and calls the kernel,
 * which either updates a correlogram or writes a record that AddRecordedTrial later hands to the
 * matching adder. Because the job and scratch are shared between calls, one object must not run
 * two trials at once.
 */
#include "ScaledFastPath.h"

#include <algorithm>

#include "ScaledCorrelogram.h"
#include "TrialCounts.h"

namespace {

using Kernel = void (*)(const ScaledTrialJob&);
using RecordAdder = void (*)(const ScaledTrialJob&, const ScaledRecordAdding&);

// Null for Plain, which has no vectorized kernel, and for a path that SimdPathSupported refuses.
Kernel KernelOf(SimdPath path) {
  if (!SimdPathSupported(path)) return nullptr;
  switch (path) {
    case SimdPath::Plain: return nullptr;
    case SimdPath::Sse2: return ScaledFullTrialSse2;
    case SimdPath::Avx2: return ScaledFullTrialAvx2;
    case SimdPath::Avx512: return ScaledFullTrialAvx512;
  }
  return nullptr;
}

// Makes no support test of its own: the constructor asks only after KernelOf has returned a kernel
// for the same path.
RecordAdder RecordAdderOf(SimdPath path) {
  switch (path) {
    case SimdPath::Plain: return nullptr;
    case SimdPath::Sse2: return ScaledAddRecordSse2;
    case SimdPath::Avx2: return ScaledAddRecordAvx2;
    case SimdPath::Avx512: return ScaledAddRecordAvx512;
  }
  return nullptr;
}

}  // namespace

uint64_t ScaledFastPath::ScratchBytes(int32_t T) {
  if (T < 1 || T > TrialLengthLimit) return 0;
  const uint64_t padded = static_cast<uint64_t>(T) + ScaledKernelPadding;
  // Mirrors the constructor's allocations, 84 bytes per padded element: T = 1000 gives 1128 * 84 =
  // 94752. Keep the two in step when an array is added.
  return padded * (sizeof(int32_t) + 2 * sizeof(float) + 9 * sizeof(double));
}

ScaledFastPath::ScaledFastPath(SimdPath path, int32_t S, int32_t W,
                               int32_t T) {
  // Returning here or below leaves the object without a kernel and without scratch.
  if (S < 1 || W < 1 || T < 1 || S > T || W > T || T > TrialLengthLimit)
    return;
  kernel = KernelOf(path);
  if (kernel == nullptr) return;
  addRecord = RecordAdderOf(path);

  const int32_t padded = T + ScaledKernelPadding;
  // With W = T the largest lag would leave no samples, so the table stops at T - 1.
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
  // Rows of whole cache lines, with room for a vector past the largest lag.
  job.recordStride = (maxShift + ScaledKernelLanesLimit + 15) / 16 * 16;
  // Lag zero has the most segments, so its count gives enough rows for every lag size.
  job.recordSideLength = int64_t{segmentsByShift[0]} * job.recordStride;
  job.fisherScale = ScaledCorrelogram::FisherScale;
  job.segmentsByShift = segmentsByShift.get();
  job.trialA = f;
  job.trialB = f + padded;
  double** arrays[] = {&job.wideA, &job.wideAA,  &job.wideB,
                       &job.wideBB, &job.sumA,   &job.spreadA,
                       &job.sumB,  &job.spreadB, &job.runs};
  // Each pointer takes the next padded stretch of the block, so the list length must match the 9
  // in the allocation.
  for (double** array : arrays) {
    *array = d;
    d += padded;
  }
}

void ScaledFastPath::AddFullTrial(const float* a, int64_t followingA,
                                  const float* b, int64_t followingB,
                                  int32_t fisherMode, BinRange bins,
                                  float* correlogram,
                                  int32_t* coefficientCounts) {
  Run(a, followingA, b, followingB, fisherMode, bins, correlogram,
      coefficientCounts, nullptr);
}

int64_t ScaledFastPath::RecordLength() const {
  // The sizes differ only when W = T; the kernel then leaves the outermost lags to the engine, so
  // no record is offered.
  if (!Active() || job.maxShift < job.window) return 0;
  return 2 * job.recordSideLength;
}

void ScaledFastPath::RecordFullTrial(const float* a, int64_t followingA,
                                     const float* b, int64_t followingB,
                                     int32_t fisherMode, float* record) {
  // A record covers all 2W+1 bins, whatever range is added from it later.
  Run(a, followingA, b, followingB, fisherMode, BinRange{0, 2 * job.window + 1},
      nullptr, nullptr, record);
}

void ScaledFastPath::AddRecordedTrial(const ScaledRecordAdding& adding) const {
  addRecord(job, adding);
}

void ScaledFastPath::Run(const float* a, int64_t followingA, const float* b,
                         int64_t followingB, int32_t fisherMode, BinRange bins,
                         float* correlogram, int32_t* coefficientCounts,
                         float* record) {
  job.samplesA = a;
  job.samplesB = b;
  // One signal ending early is enough to make the kernel copy both.
  job.copyTrial =
      followingA < ScaledKernelPadding || followingB < ScaledKernelPadding;
  job.fisherMode = fisherMode;
  job.firstBin = bins.first;
  job.endBin = bins.end;
  job.correlogram = correlogram;
  job.coefficientCounts = coefficientCounts;
  job.record = record;
  kernel(job);
}
