#pragma once

#include <cstdint>

#include "runner/ChannelPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/ScaledRunPlan.h"

// A run of few pairs whose trials are shared out among the threads: each
// thread records whole trials of the pair in progress (every lag, so each
// trial's segment sums are prepared once, not once per range of lags), and
// the records are added to the pair's sums strictly in trial order, so the
// results have the bits of the single-pair engine.
//
// Records wait in a ring of slots a few per thread deep. A thread that is
// held up (a preempted core) delays the adding of its trial, not the others'
// computing, until the ring is full; a thread then waiting long computes the
// held-up trial itself.

// Runs the pairs one after another, each on plan.threads threads with the
// sizes of plan.team (a plan of these pairs in which a team is possible;
// whether it pays is the plan's choice), with what RunUnits promises about
// threads, failures and cancelling.
void RunScaledTrialTeam(const ScaledPairsParameters& parameters,
                        const ChannelSamples& signals, const ChannelPair* pairs,
                        int64_t pairCount, const ScaledPairsResults& results,
                        const RunControl& control, const ScaledRunPlan& plan);
