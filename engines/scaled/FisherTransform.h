#pragma once

#include <cstdint>

#include "engines/base/SimdPath.h"

// The scalar forms of the z transform's arithmetic (FisherLog.inc), built for
// the baseline instruction set; the vectorized kernels run the same code in
// every lane and give the same bits.

// Natural logarithm, faithful (error below one unit in the last place) for
// every positive normal x.
double FisherLog(double x);

// z = 0.5 log((v + 1) / (1 - v)) with v = u / ScaledCorrelogram::FisherScale,
// in double; u is a coefficient in -1 ... 1, widened from single precision.
double FisherZ(double u);

// The vectorized forms of both, one per kernel (ScaledKernel.h), whether or
// not this CPU runs it: y[i] = log x[i] and z[i] = z of u[i] with the scale
// given, rounded to single, for i < count. Each must give the bits of the
// scalar forms. For the tests, the sweep and the benchmark.
struct FisherBatchForm {
  SimdPath path;
  void (*log)(const double* x, double* y, int64_t count);
  void (*terms)(const float* u, float* z, int64_t count, double scale);
};
extern const FisherBatchForm FisherBatchForms[3];
