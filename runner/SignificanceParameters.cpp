/*
 * Checks a significance run's parameters and turns signal lengths into trial counts. One count
 * includes a ragged last trial, the other takes whole trials only, and the latter bounds the
 * shifts a predictor may use. Both divide by trialLength, so it must be nonzero by the time they
 * are called.
 */
#include "runner/SignificanceParameters.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engines/base/TrialCounts.h"
#include "runner/PairsChecks.h"

void RequireUsableParameters(const CorrelogramParameters& p) {
  if (p.kind == CorrelogramKind::Scaled) {
    RequireNoProblem(ScaledParameterProblem(p.segmentSize, p.window, p.trialLength));
    if (p.mode != 0 && p.mode != 1)
      throw std::invalid_argument("the scaled correlogram's mode must be 0 (plain average) or "
                                  "1 (Fisher z average), not " + std::to_string(p.mode));
  } else {
    RequireNoProblem(ClassicParameterProblem(p.window, p.trialLength, p.mode));
  }
}

int64_t CorrelogramTrialCount(const CorrelogramParameters& p, int32_t countA, int32_t countB) {
  if (countA <= 0 || countB <= 0) return 0;
  const int64_t T = p.trialLength;
  if (p.precision == Precision::Double) {
    const int64_t shorter = std::min(countA, countB);
    // Rounds up: a shorter signal of 1050 samples with T = 100 gives 1149 / 100 = 11 trials, the
    // last one of 50 samples.
    return (shorter + T - 1) / T;
  }
  return std::min(SinglePrecisionTrialCount(countA, p.trialLength),
                  SinglePrecisionTrialCount(countB, p.trialLength));
}

int64_t SharedFullTrialCount(const CorrelogramParameters& p, int32_t countA, int32_t countB) {
  if (countA <= 0 || countB <= 0) return 0;
  // Rounds down: 1050 and 1230 samples with trials of 100 share 10.
  return std::min(countA, countB) / p.trialLength;
}

std::vector<int32_t> PredictorShifts(const SignificanceOptions& options, int64_t fullTrials) {
  std::vector<int32_t> shifts;
  if (options.allShifts) {
    // Zero or one full trial leaves the list empty, and options.shifts isn't looked at.
    for (int64_t k = 1; k < fullTrials; ++k) shifts.push_back(static_cast<int32_t>(k));
    return shifts;
  }
  for (const int32_t k : options.shifts) {
    // With fewer than two full trials this refuses every listed shift, the default 1 included.
    if (k < 1 || k >= fullTrials)
      throw std::invalid_argument("shift " + std::to_string(k) + " must be a whole number from 1 to " +
                                  std::to_string(fullTrials - 1) + " (the full trials less one)");
    if (std::find(shifts.begin(), shifts.end(), k) != shifts.end())
      throw std::invalid_argument("shift " + std::to_string(k) + " is listed twice");
    shifts.push_back(k);
  }
  return shifts;
}
