/*
 * Turns correlogram values into the statistics of a significance run. Surrogates are first
 * summarized lag by lag, then each is reduced to its largest deviation from a common center, which
 * gives the global band and the p-value. Separately, running sums are normalized into a
 * correlogram, and the jackknife repeats that with each trial left out in turn. NaN stands for a
 * missing value throughout and is either skipped or passed on to the result.
 */
#include "runner/SignificanceStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engines/classic/ClassicNormalization.h"
#include "engines/scaled/FisherDouble.h"
#include "engines/scaled/ScaledCorrelogram.h"

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The largest |x - center| over the lags where both have a value, and its
// bin (-1 when there is none).
double LargestDeviation(const double* x, const std::vector<double>& center, int32_t& bin) {
  // Starting below zero lets a deviation of exactly 0 count as found, and the strict comparison
  // below keeps the first bin on ties.
  double largest = -1.0;
  bin = -1;
  for (size_t k = 0; k < center.size(); ++k) {
    // A NaN on either side makes the difference NaN, so one test covers both.
    const double deviation = std::fabs(x[k] - center[k]);
    if (!std::isnan(deviation) && deviation > largest) {
      largest = deviation;
      bin = static_cast<int32_t>(k);
    }
  }
  return bin < 0 ? NaN : largest;
}
}  // namespace

double LinearQuantile(const double* sorted, int64_t n, double q) {
  if (n <= 0) return NaN;
  const double h = static_cast<double>(n - 1) * q;
  // Catches q = 1 and n = 1, where sorted[lo + 1] would lie past the end.
  if (h >= static_cast<double>(n - 1)) return sorted[n - 1];
  // Written as a negation so that a NaN q also ends here instead of being converted to an index.
  if (!(h >= 0.0)) return sorted[0];
  const auto lo = static_cast<int64_t>(std::floor(h));
  const double a = sorted[lo], b = sorted[lo + 1];
  const double t = h - static_cast<double>(lo);
  const double difference = b - a;
  // For the values 1 ... 5 and q = 0.9, h = 3.6 lies between 4 and 5 with t = 0.6, giving 5 - 1 *
  // 0.4 = 4.6.
  return t >= 0.5 ? b - difference * (1.0 - t) : a + difference * t;
}

SurrogateSummary SummarizeSurrogates(const double* observed, const double* surrogates,
                                     int64_t count, int32_t window, double alpha,
                                     int64_t fullTrials) {
  const auto bins = static_cast<size_t>(2 * int64_t{window} + 1);
  const std::vector<double> none(bins, NaN);
  SurrogateSummary summary{none, none, none, none, none, none, NaN, NaN};
  if (count <= 0) return summary;
  std::vector<double> column;
  column.reserve(static_cast<size_t>(count));
  for (size_t k = 0; k < bins; ++k) {
    column.clear();
    double sum = 0.0;
    for (int64_t s = 0; s < count; ++s) {
      const double x = surrogates[static_cast<size_t>(s) * bins + k];
      // NaN must go before the sort, because it has no place in the ordering std::sort relies on.
      if (std::isnan(x)) continue;
      column.push_back(x);
      sum += x;
    }
    // The lag keeps NaN in every vector, its center included, so the deviations below pass over
    // it.
    if (column.empty()) continue;
    summary.mean[k] = sum / static_cast<double>(column.size());
    std::sort(column.begin(), column.end());
    const auto n = static_cast<int64_t>(column.size());
    summary.lower[k] = LinearQuantile(column.data(), n, alpha / 2.0);
    summary.upper[k] = LinearQuantile(column.data(), n, 1.0 - alpha / 2.0);
    const double K = static_cast<double>(fullTrials);
    // With K = 10, an observed 0.5 and a surrogate mean of 0.2 give (0.5 + 9 * 0.2) / 10 = 0.23. K
    // must not be 0.
    summary.center[k] = std::isnan(observed[k])
                            ? summary.mean[k]
                            : (observed[k] + (K - 1.0) * summary.mean[k]) / K;
  }

  std::vector<double> deviations;
  deviations.reserve(static_cast<size_t>(count));
  int32_t bin = -1;
  for (int64_t s = 0; s < count; ++s) {
    const double d = LargestDeviation(surrogates + static_cast<size_t>(s) * bins, summary.center, bin);
    if (!std::isnan(d)) deviations.push_back(d);
  }
  // This call has to come after the surrogates' loop: bin is only scratch there, while the value
  // left here becomes the peak lag.
  const double observedDeviation = LargestDeviation(observed, summary.center, bin);
  std::vector<double> sorted = deviations;
  std::sort(sorted.begin(), sorted.end());
  // Without any deviation the quantile is NaN, and so is the whole global band.
  const double halfWidth =
      LinearQuantile(sorted.data(), static_cast<int64_t>(sorted.size()), 1.0 - alpha);
  for (size_t k = 0; k < bins; ++k) {
    summary.globalLower[k] = summary.center[k] - halfWidth;
    summary.globalUpper[k] = summary.center[k] + halfWidth;
  }
  if (std::isnan(observedDeviation)) return summary;
  int64_t atLeast = 0;
  for (const double d : deviations) atLeast += d >= observedDeviation ? 1 : 0;
  // With 999 surrogates of which 49 reach the observed deviation, p = 50 / 1000 = 0.05. The
  // smallest possible value is 1 / (count + 1), never 0.
  summary.pValue = static_cast<double>(1 + atLeast) / static_cast<double>(count + 1);
  // Bin `window` is lag zero, so bin 3 with a window of 5 is lag -2.
  summary.peakLag = static_cast<double>(bin - window);
  return summary;
}

void PooledCorrelogram(const CorrelogramParameters& p, const double* sums, const double* counts,
                       double* result) {
  const int32_t bins = p.Bins();
  if (p.kind == CorrelogramKind::Scaled) {
    const double scale = ScaledCorrelogram::FisherScale;
    for (int32_t k = 0; k < bins; ++k) {
      if (!(counts[k] > 0.0)) {
        result[k] = NaN;
        continue;
      }
      const double mean = sums[k] / counts[k];
      // With mode 1 the mean is one of z values, so it's transformed back only after the division.
      result[k] = p.mode == 1 ? TanhDouble(mean) * scale : mean;
    }
    return;
  }
  // Read from the counts passed in, so a leave-one-out correlogram is normalized by its own
  // reduced lag-zero count.
  const auto n0 = static_cast<int64_t>(counts[p.window]);
  for (int32_t k = 0; k < bins; ++k)
    result[k] = NormalizedSum(sums[k], static_cast<int64_t>(counts[k]), n0, p.mode);
}

// Sums all trials once and subtracts one at a time, so the work grows with the trial count and not
// with its square.
std::vector<double> JackknifeError(const CorrelogramParameters& p, const double* trialSums,
                                   const double* trialCounts, int64_t trials) {
  const auto bins = static_cast<size_t>(p.Bins());
  std::vector<double> error(bins, NaN);
  if (trials < 2) return error;
  std::vector<double> totalSums(bins, 0.0), totalCounts(bins, 0.0);
  for (int64_t t = 0; t < trials; ++t)
    for (size_t k = 0; k < bins; ++k) {
      totalSums[k] += trialSums[static_cast<size_t>(t) * bins + k];
      totalCounts[k] += trialCounts[static_cast<size_t>(t) * bins + k];
    }
  // θ_i of every trial, then the spread of each lag's θ_i.
  std::vector<double> leftSums(bins), leftCounts(bins);
  std::vector<double> estimates(static_cast<size_t>(trials) * bins);
  for (int64_t t = 0; t < trials; ++t) {
    for (size_t k = 0; k < bins; ++k) {
      leftSums[k] = totalSums[k] - trialSums[static_cast<size_t>(t) * bins + k];
      leftCounts[k] = totalCounts[k] - trialCounts[static_cast<size_t>(t) * bins + k];
    }
    PooledCorrelogram(p, leftSums.data(), leftCounts.data(),
                      estimates.data() + static_cast<size_t>(t) * bins);
  }
  const auto g = static_cast<double>(trials);
  for (size_t k = 0; k < bins; ++k) {
    double mean = 0.0;
    for (int64_t t = 0; t < trials; ++t) mean += estimates[static_cast<size_t>(t) * bins + k];
    mean /= g;
    double squares = 0.0;
    for (int64_t t = 0; t < trials; ++t) {
      const double d = estimates[static_cast<size_t>(t) * bins + k] - mean;
      squares += d * d;
    }
    // Leave-one-out values 1, 2 and 3 have squares = 2, so the error is sqrt(2 / 3 * 2), about
    // 1.155. The factor g - 1 makes up for how little estimates sharing most of their trials
    // differ.
    error[k] = std::sqrt((g - 1.0) / g * squares);  // NaN when some θ_i is
  }
  return error;
}
