#pragma once

#include <cstdint>

#include "engines/base/SimdPath.h"
#include "runner/ChannelPairs.h"
#include "runner/ClassicPairs.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/ScaledPairs.h"
#include "runner/WorkSplit.h"

// The many-pairs runs in double precision, on the recording's double
// channels (ChannelSamples::doubleChannels). Each pair's lags are shared out
// among the threads in ranges: every bin of a double-precision engine is
// summed on its own, in the order BlockedSums fixes, so a row computed in
// ranges has the bits of the single-pair engine's row whatever the thread
// count. The parameters were checked by RunScaledPairs and RunClassicPairs,
// which hand double-precision runs on to these; the scaled run's units are
// those its plan cut, its engines made on the path the plan chose.
void RunScaledPairsInDouble(const ScaledPairsParameters& parameters,
                            const ChannelSamples& signals, const ChannelPair* pairs,
                            int64_t pairCount, const ScaledPairsResults& results,
                            const RunControl& control, const WorkSplit& split,
                            SimdPath path);
void RunClassicPairsInDouble(const ClassicPairsParameters& parameters,
                             const ChannelSamples& signals, const ChannelPair* pairs,
                             int64_t pairCount, const ResultMatrix& correlogram,
                             double missing, const RunControl& control);
