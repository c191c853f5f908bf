#pragma once

#include <cstdint>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"

// Many pairs of a recording with each channel's trials prepared once: a
// trial's segment sums of a channel are the same in every pair the channel
// takes part in, and preparing them costs about a fifth of a plain-mode
// pair's trial. The run goes through the trials in blocks: first every
// channel's trials of the block are prepared, then every pair adds the
// block's trials, in order, to running sums of its own; after the last
// block each pair's results are made from its sums. Results have the bits
// of the single-pair engine.

// Runs them so, on plan.threads threads with the sizes of plan.shared (a
// plan of these pairs in which the way is possible; whether it pays is the
// plan's choice), with what RunUnits promises about threads, failures and
// cancelling.
void RunScaledWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                  const ChannelSamples& signals,
                                  const ChannelPair* pairs, int64_t pairCount,
                                  const ScaledPairsResults& results,
                                  const RunControl& control, const ScaledRunPlan& plan);

// The same in double precision, on the recording's double channels: each
// channel's full trials prepared once, and each block of them added by the
// units of the run's lag split (ranges of a pair's bins), so that one pair on
// many threads prepares its trials once as well. Every bin is summed on its
// own in the order of BlockedSums, trials in order, so the rows have the bits
// of the single-pair engine.
void RunScaledDoubleWithSharedTrialSums(const ScaledPairsParameters& parameters,
                                        const ChannelSamples& signals,
                                        const ChannelPair* pairs, int64_t pairCount,
                                        const ScaledPairsResults& results,
                                        const RunControl& control, const ScaledRunPlan& plan);
