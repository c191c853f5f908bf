#pragma once

#include <cstdint>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"

// Shared trial sums (SharedTrialSums.h) in double precision, on the
// recording's double channels: each channel's full trials prepared once, and
// each block of them added by the units of the run's lag split (ranges of a
// pair's bins), so that one pair on many threads prepares its trials once as
// well. Every bin is summed on its own in the order of BlockedSums, trials in
// order, so the rows have the bits of the single-pair engine.
void RunScaledDoubleWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                        const ChannelSamples& signals,
                                        const ChannelPair* pairs, int64_t pairCount,
                                        const ScaledPairsResults& results,
                                        const RunControl& control, const ScaledRunPlan& plan);
