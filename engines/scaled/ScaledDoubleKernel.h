#pragma once

#include <cstdint>

// Interface between the double-precision scaled engine and its vectorized
// kernels, compiled once per instruction set (ScaledDoubleKernel_*.cpp): only
// plain data and declarations, nothing that a file built for a wider
// instruction set could emit as shared inline code.

// Doubles every scratch array holds beyond the samples a piece covers: the
// kernels read and write whole vectors past the last position they use
// instead of handling tails.
constexpr int32_t ScaledDoublePadding = 256;

// One piece of a full trial (trialLength samples in both signals, starting at
// the same index): the segments firstSegment ... endSegment - 1 of every lag
// of size 1 ... maxShift and of lag zero whose bin lies in firstBin ...
// endBin - 1. The piece lies within one run of the summation order (no
// multiple of the run length strictly inside it), so its terms of each bin go
// straight into that bin's run sum, in segment order.
struct ScaledDoublePiece {
  int32_t segmentSize;
  int32_t window;
  int32_t maxShift;   // min(window, trialLength - 1)
  int32_t fisherMode; // 1 selects the z transform
  int32_t firstBin;
  int32_t endBin;
  int64_t trialLength;
  int64_t firstSegment;
  int64_t endSegment;
  double fisherScale;
  // 1 when sumA ... spreadB already hold each signal's sums and spreads at
  // every start of the piece (a prepared trial): the kernel only reads them.
  int32_t preparedSums;
  // Segments of a lag of each size 0 ... maxShift in a full trial, as
  // doubles (exact), never increasing with the size; zero beyond maxShift
  // for ScaledDoublePadding entries.
  const double* segmentsByShift;
  // Sample firstSegment * segmentSize of the trial in each signal; the kernel
  // reads up to ScaledDoublePadding samples past the trial.
  const double* a;
  const double* b;
  // Scratch for each signal's segment sums and spreads by start, indexed
  // from the piece's first sample: length min(trialLength - that sample,
  // pieces' span) + ScaledDoublePadding; or, with preparedSums, the sums of
  // every start of the trial from the piece's first sample on.
  double* sumA;
  double* spreadA;
  double* sumB;
  double* spreadB;
  // The engine's run sums and counts by bin, updated in place.
  double* runs;
  int64_t* counts;
};

// A kernel's entry points; each ScaledDoubleKernel_*.cpp fills one table.
struct ScaledDoubleKernel {
  void (*addPiece)(const ScaledDoublePiece& piece);
  // The sum and spread of the segment of S samples at every start 0 ...
  // lastStart of x, as a piece computes them, into sum[p] and spread[p]; x
  // is read up to ScaledDoublePadding samples past lastStart + S, and sum
  // and spread written up to ScaledDoublePadding values past lastStart.
  void (*prepareSums)(const double* x, int32_t S, int64_t lastStart, double* sum,
                      double* spread);
  // z[i] = FisherZDouble(r[i]) as the kernel's vectors compute it, for
  // coefficients already in -1 ... 1; for the tests.
  void (*fisherTerms)(const double* r, double* z, int64_t count, double scale);
};

extern const ScaledDoubleKernel ScaledDoubleKernelSse2;
extern const ScaledDoubleKernel ScaledDoubleKernelAvx2;
extern const ScaledDoubleKernel ScaledDoubleKernelAvx512;
