#pragma once

#include <cstdint>

#include "engines/base/Precision.h"
#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"

struct ScaledPairsParameters {
  int32_t segmentSize;
  int32_t window;
  int32_t trialLength;
  bool fisher;  // average through the Fisher z transform
  Precision precision = Precision::Single;
};

// The three results of every pair, 2W+1 bins each.
struct ScaledPairsResults {
  ResultMatrix correlogram;
  ResultMatrix sums;
  ResultMatrix counts;
  // Written where the engine has no value (the host's or Python's NaN).
  double missing;
};

// The scaled correlogram of every pair, on the threads `control` asks for.
// Row p of each result has the bits of the single-pair engine's result for
// channels pairs[p].first and pairs[p].second, whatever the thread count.
// Throws std::invalid_argument for parameters ScaledParameterProblem reports
// or a channel number outside the recording, before anything is computed;
// RunCancelled when cancelled; std::bad_alloc when the threads' engines
// cannot be had.
void RunScaledPairs(const ScaledPairsParameters& parameters,
                    const ChannelSamples& signals, const ChannelPair* pairs,
                    int64_t pairCount, const ScaledPairsResults& results,
                    const RunControl& control);
