#pragma once

#include <cstdint>
#include <vector>

#include "runner/SignificanceParameters.h"

// The statistics of a significance run, in double precision from the
// correlograms' values: written once here and used by every front end.

// The q quantile (0 <= q <= 1) of n sorted values by linear interpolation
// between order statistics, as numpy's default method computes it: at the
// virtual index h = (n-1)·q between the values a and b at floor(h) and the
// next, with t = h - floor(h), a + (b-a)·t for t < 0.5 and b - (b-a)·(1-t)
// otherwise. NaN for n = 0.
double LinearQuantile(const double* sorted, int64_t n, double q);

// What a run's surrogates say about the observed correlogram, 2W+1 bins
// each. At each lag only the surrogates with a value there count (a lag
// without any value in any of them has NaN).
//
// The global band and the p-value measure each correlogram by its largest
// absolute deviation, over the lags where it has a value, from `center`:
// the mean a trial pairing's correlogram has under the null hypothesis,
// estimated from all K² pairs of trials, the K paired with themselves
// through the observed correlogram of the full trials and the others
// through the surrogates, (observed + (K-1)·mean) / K. The mean of the
// surrogates alone misses the trials paired with themselves, which only the
// observed correlogram holds, and measured from it the observed correlogram
// lies farther out than the surrogates even without any coupling.
struct SurrogateSummary {
  std::vector<double> mean;   // the surrogates' mean per lag
  std::vector<double> lower;  // pointwise: their alpha/2 quantile per lag
  std::vector<double> upper;  //            and their 1 - alpha/2 quantile
  std::vector<double> center;
  // Global: center ± the 1 - alpha quantile of the surrogates' largest
  // deviations, so that under the null hypothesis the whole observed
  // correlogram leaves the band with a probability of about alpha.
  std::vector<double> globalLower;
  std::vector<double> globalUpper;
  // (1 + the surrogates whose largest deviation is at least the observed
  // one's) / (n + 1); NaN without surrogates.
  double pValue;
  // The lag (bin - W) of the observed correlogram's largest deviation, the
  // first such lag on ties; NaN without surrogates or deviations.
  double peakLag;
};

// `surrogates` holds `count` correlograms one after another, 2W+1 values
// each, NaN where one has no value; `observed` the 2W+1 values of the
// correlogram of the K = `fullTrials` full trials (the pairing of every
// trial with itself), which the surrogates are compared with.
SurrogateSummary SummarizeSurrogates(const double* observed, const double* surrogates,
                                     int64_t count, int32_t window, double alpha,
                                     int64_t fullTrials);

// The correlogram `parameters` defines, made in double precision from
// pooled running sums and counts (2W+1 each): plain sum / count or the
// Fisher back-transform 1.12·tanh(sum / count) of the scaled one (NaN where
// the count is 0); the classic normalization with n(0) the lag-zero count.
void PooledCorrelogram(const CorrelogramParameters& parameters, const double* sums,
                       const double* counts, double* result);

// The jackknife standard error per lag from per-trial sums and counts
// (trial t's 2W+1 values at t·(2W+1)): with g trials and θ_i the correlogram
// of every trial but i (PooledCorrelogram of the leave-one-out sums),
// sqrt((g-1)/g · Σ (θ_i - mean θ)²). NaN at a lag where some θ_i has no
// value, and for fewer than 2 trials.
std::vector<double> JackknifeError(const CorrelogramParameters& parameters,
                                   const double* trialSums, const double* trialCounts,
                                   int64_t trials);
