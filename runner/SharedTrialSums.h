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
