/*
 * Sizes, fills and hands over the per-trial sum and count arrays of the pairs functions. The
 * constructor makes both arrays or neither, so a null `sums` alone turns Run and StoreIn into
 * no-ops; StoreIn belongs after Run.
 */
#include "frontends/mex/host/PerTrialResults.h"

#include "runner/Significance.h"

int64_t TrialCountBound(const mxArray* signals, int64_t trialLength) {
  const auto samples = static_cast<int64_t>(mxGetN(signals));
  // 1000 columns at T = 300 give 1299 / 300 = 4, the ragged trial included; a length below 1 gives
  // 0 instead of dividing by it.
  return trialLength >= 1 ? (samples + trialLength - 1) / trialLength : 0;
}

PerTrialResults::PerTrialResults(const CorrelogramParameters& parameters, const PairsInput& input,
                                 bool wanted)
    : parameters(parameters) {
  if (!wanted) return;
  const ChannelSamples view = input.View();
  const int64_t trials = CorrelogramTrialCount(parameters, view.sampleCount, view.sampleCount);
  const auto P = static_cast<int64_t>(input.pairs.size());
  sums = std::make_unique<HostResult>(P, parameters.Bins(), trials);
  counts = std::make_unique<HostResult>(P, parameters.Bins(), trials);
}

void PerTrialResults::Run(const PairsInput& input, const RunControl& control) {
  if (!sums) return;
  const auto P = static_cast<int64_t>(input.pairs.size());
  // One trial's P x bins page: the strides 1, P and page follow the host's column-major order.
  const int64_t page = P * parameters.Bins();
  RunTrialSums(parameters, input.View(), input.pairs.data(), P, {sums->Data(), 1, P, page},
               {counts->Data(), 1, P, page}, control);
}

void PerTrialResults::StoreIn(mxArray** sumsSlot, mxArray** countsSlot) {
  if (!sums) return;
  sums->StoreIn(sumsSlot);
  counts->StoreIn(countsSlot);
}
