#pragma once

#include <cstdint>
#include <memory>

#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/host/PairsArguments.h"
#include "runner/RunControl.h"
#include "runner/SignificanceParameters.h"

// At most the trials of a recording of `signals`' columns, for sizing
// requests before the recording is read: the exact ceiling of N / T.
int64_t TrialCountBound(const mxArray* signals, int64_t trialLength);

// 'PerTrial', true of the pairs functions: each trial's running sums and
// counts of every pair (the ragged last trial included) as two
// P x (2W+1) x trials arrays. Without it, nothing is made or run.
class PerTrialResults {
 public:
  PerTrialResults(const CorrelogramParameters& parameters, const PairsInput& input, bool wanted);
  void Run(const PairsInput& input, const RunControl& control);
  // Hands the arrays to the host's result slots (nullptr: not asked for).
  void StoreIn(mxArray** sums, mxArray** counts);

 private:
  CorrelogramParameters parameters;
  std::unique_ptr<HostResult> sums;
  std::unique_ptr<HostResult> counts;
};
