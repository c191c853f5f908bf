#include "engines/scaled/ScaledFastPath.h"

#include <algorithm>
#include <limits>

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

// Elements of a per-lag-size array of segment counts: the kernels load a
// whole vector from the largest lag size on.
size_t SegmentArrayLength(int32_t maxShift) {
  return static_cast<size_t>(maxShift) + 1 + ScaledKernelPadding;
}

}  // namespace

ScaledFastPath::Layout ScaledFastPath::LayoutFor(int32_t S, int32_t W, int32_t T) {
  Layout layout;
  if (S < 1 || W < 1 || T < 1 || S > T || W > T) return layout;
  layout.maxShift = std::min(W, T - 1);
  const int64_t trialSegments = SinglePrecisionSegmentCount(T, S);
  const int64_t perPiece =
      T <= WholeTrialLimit ? trialSegments : std::max<int64_t>(1, PieceSamples / S);
  int64_t span = T;
  int64_t pieces = 1;
  if (perPiece < trialSegments) {
    span = std::min<int64_t>(T, perPiece * S + layout.maxShift);
    pieces = (trialSegments + perPiece - 1) / perPiece;
  }
  if (span > SpanLimit) return layout;
  layout.pieceSegments = static_cast<int32_t>(std::min(perPiece, trialSegments));
  layout.pieceSpan = static_cast<int32_t>(span);
  layout.pieces = pieces;
  return layout;
}

uint64_t ScaledFastPath::ScratchBytes(int32_t S, int32_t W, int32_t T) {
  const Layout layout = LayoutFor(S, W, T);
  if (layout.pieces == 0) return 0;
  const uint64_t padded = static_cast<uint64_t>(layout.pieceSpan) + ScaledKernelPadding;
  return padded * (2 * sizeof(float) + 9 * sizeof(double)) +
         3 * SegmentArrayLength(layout.maxShift) * sizeof(int32_t);
}

bool ScaledFastPath::Usable(SimdPath path, int32_t S, int32_t W, int32_t T) {
  return LayoutFor(S, W, T).pieces > 0 && EntriesFor(path) != nullptr;
}

int32_t ScaledFastPath::RecordStride(int32_t maxShift) {
  return (maxShift + ScaledKernelLanesLimit + 15) / 16 * 16;
}

int64_t ScaledFastPath::RecordLengthFor(SimdPath path, int32_t S, int32_t W, int32_t T) {
  // The largest lag must be below the trial length (W < T).
  if (!Usable(path, S, W, T) || W >= T) return 0;
  const Layout layout = LayoutFor(S, W, T);
  return 2 * int64_t{layout.pieceSegments} * RecordStride(layout.maxShift);
}

int64_t ScaledFastPath::PreparedLengthFor(SimdPath path, int32_t S, int32_t W, int32_t T) {
  if (!Usable(path, S, W, T) || W >= T) return 0;
  return 2 * (int64_t{LayoutFor(S, W, T).pieceSpan} + ScaledKernelPadding);
}

ScaledFastPath::ScaledFastPath(SimdPath path, int32_t S, int32_t W,
                               int32_t T) {
  if (!Usable(path, S, W, T)) return;
  entries = EntriesFor(path);
  layout = LayoutFor(S, W, T);
  trialLength = T;

  const int32_t padded = layout.pieceSpan + ScaledKernelPadding;
  const int32_t maxShift = layout.maxShift;
  const size_t segmentArray = SegmentArrayLength(maxShift);
  // In a full trial a lag of size m leaves T - m samples on each side; a
  // whole piece has pieceSegments of every lag size.
  trialSegments.reset(new int32_t[segmentArray]());
  wholePieceSegments.reset(new int32_t[segmentArray]());
  pieceSegments.reset(new int32_t[segmentArray]());
  for (int32_t m = 0; m <= maxShift; ++m) {
    trialSegments[m] = static_cast<int32_t>(SinglePrecisionSegmentCount(T - m, S));
    wholePieceSegments[m] = layout.pieces == 1 ? trialSegments[m] : layout.pieceSegments;
  }

  // Value-initialized: the kernels rely on zero padding after the widened
  // piece.
  floatScratch.reset(new float[2 * static_cast<size_t>(padded)]());
  doubleScratch.reset(new double[9 * static_cast<size_t>(padded)]());
  float* f = floatScratch.get();
  double* d = doubleScratch.get();

  job.segmentSize = S;
  job.window = W;
  job.trialLength = layout.pieceSpan;
  job.maxShift = maxShift;
  job.recordStride = RecordStride(maxShift);
  job.recordSideLength = int64_t{layout.pieceSegments} * job.recordStride;
  job.fisherScale = ScaledCorrelogram::FisherScale;
  job.segmentsByShift = wholePieceSegments.get();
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
  recordJob = job;
}

void ScaledFastPath::SelectPiece(const float*& a, int64_t& followingA, const float*& b,
                                 int64_t& followingB, int64_t piece) {
  if (layout.pieces == 1) {
    job.trialLength = trialLength;
    job.segmentsByShift = trialSegments.get();
    return;
  }
  const int64_t P = layout.pieceSegments;
  const int64_t firstSegment = piece * P;
  const int64_t base = firstSegment * job.segmentSize;
  const int64_t span = std::min<int64_t>(layout.pieceSpan, trialLength - base);
  a += base;
  b += base;
  followingA += trialLength - base - span;
  followingB += trialLength - base - span;
  job.trialLength = static_cast<int32_t>(span);
  // Only the last pieces lack segments of some lags.
  if (firstSegment + P <= trialSegments[layout.maxShift]) {
    job.segmentsByShift = wholePieceSegments.get();
  } else {
    for (int32_t m = 0; m <= layout.maxShift; ++m)
      pieceSegments[m] = static_cast<int32_t>(
          std::clamp<int64_t>(trialSegments[m] - firstSegment, 0, P));
    job.segmentsByShift = pieceSegments.get();
  }
  if (span < layout.pieceSpan) {
    // A shorter piece after longer ones: what lies past it in the scratch
    // must read as the zero padding of a piece of its length.
    const size_t from = static_cast<size_t>(span);
    const size_t to = static_cast<size_t>(layout.pieceSpan) + ScaledKernelPadding;
    for (double* wide : {job.wideA, job.wideAA, job.wideB, job.wideBB})
      std::fill(wide + from, wide + to, 0.0);
    for (float* copy : {job.trialA, job.trialB}) std::fill(copy + from, copy + to, 0.0f);
  }
}

void ScaledFastPath::AddFullTrialPiece(const float* a, int64_t followingA, const float* b,
                                       int64_t followingB, int64_t piece,
                                       int32_t fisherMode, BinRange bins,
                                       float* correlogram, int32_t* coefficientCounts) {
  Run(a, followingA, b, followingB, piece, fisherMode, bins, correlogram,
      coefficientCounts, nullptr, OwnSums());
}

ScaledFastPath::SumArrays ScaledFastPath::OwnSums() const {
  return {ownSums[0], ownSums[1], ownSums[2], ownSums[3], false};
}

void ScaledFastPath::PreparePiece(const float* x, int64_t piece, double* prepared) {
  // Preparing reads the piece's samples in place: what follows them does
  // not matter.
  int64_t unused = 0;
  const float* other = x;
  SelectPiece(x, unused, other, unused, piece);
  entries->prepare(job, x, prepared, prepared + layout.pieceSpan + ScaledKernelPadding);
}

void ScaledFastPath::AddPreparedPiece(const float* a, int64_t followingA,
                                      const float* b, int64_t followingB, int64_t piece,
                                      int32_t fisherMode, const double* preparedA,
                                      const double* preparedB, float* correlogram,
                                      int32_t* coefficientCounts) {
  const int32_t half = layout.pieceSpan + ScaledKernelPadding;
  Run(a, followingA, b, followingB, piece, fisherMode, BinRange{0, 2 * job.window + 1},
      correlogram, coefficientCounts, nullptr,
      {preparedA, preparedA + half, preparedB, preparedB + half, true});
}

void ScaledFastPath::RecordFullTrialPiece(const float* a, int64_t followingA,
                                          const float* b, int64_t followingB,
                                          int64_t piece, int32_t fisherMode,
                                          float* record) {
  Run(a, followingA, b, followingB, piece, fisherMode, BinRange{0, 2 * job.window + 1},
      nullptr, nullptr, record, OwnSums());
}

void ScaledFastPath::AddRecordedPiece(const ScaledRecordAdding& adding) const {
  entries->addRecord(recordJob, adding);
}

void ScaledFastPath::Run(const float* a, int64_t followingA, const float* b,
                         int64_t followingB, int64_t piece, int32_t fisherMode,
                         BinRange bins, float* correlogram, int32_t* coefficientCounts,
                         float* record, const SumArrays& sums) {
  SelectPiece(a, followingA, b, followingB, piece);
  if (record != nullptr && job.segmentsByShift == pieceSegments.get()) {
    // Records are added with a whole piece's segments: the terms this piece
    // lacks must read as none taken.
    const int64_t length = 2 * job.recordSideLength;
    std::fill(record, record + length, std::numeric_limits<float>::quiet_NaN());
  }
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
