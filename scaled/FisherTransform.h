#pragma once

#include <cstdint>

// The scalar forms of the z transform's arithmetic (FisherLog.inc), built for
// the baseline instruction set; the vectorized kernels run the same code in
// every lane and give the same bits.

// Natural logarithm, faithful (error below one unit in the last place) for
// every positive normal x.
double FisherLog(double x);

// z = 0.5 log((v + 1) / (1 - v)) with v = u / ScaledCorrelogram::FisherScale,
// in double; u is a coefficient in -1 ... 1, widened from single precision.
double FisherZ(double u);
