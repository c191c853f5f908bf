/*
 * Runs many pairs in double precision by giving RunPairUnits a factory that makes one worker per
 * thread. The scaled run keeps the split it is handed, while the classic run has one cut from its
 * window, trial length and thread count. Both call RequireDoubleChannels before any worker is
 * made.
 */
#include "runner/DoublePairs.h"

#include <memory>

#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/scaled/ScaledCorrelogramDouble.h"
#include "runner/ClassicPairWorker.h"
#include "runner/EngineRefusal.h"
#include "runner/PairUnits.h"
#include "runner/ScaledPairWorker.h"
#include "runner/PairsChecks.h"

void RunScaledPairsInDouble(const ScaledPairsParameters& parameters,
                            const ChannelSamples& signals, const ChannelPair* pairs,
                            int64_t pairCount, const ScaledPairsResults& results,
                            const RunControl& control, const WorkSplit& split,
                            SimdPath path) {
  RequireDoubleChannels(signals);
  RunPairUnits(split, pairCount, control, [&](const WorkSplit& units) {
    return std::make_unique<ScaledPairWorker<ScaledCorrelogramDouble, double>>(
        parameters, path, signals, pairs, units, results);
  });
}

void RunClassicPairsInDouble(const ClassicPairsParameters& parameters,
                             const ChannelSamples& signals, const ChannelPair* pairs,
                             int64_t pairCount, const ResultMatrix& correlogram,
                             double missing, const RunControl& control) {
  RequireDoubleChannels(signals);
  // This overload returns on zero pairs before cutting a split; otherwise the split is its local,
  // alive while the workers that were given it run.
  RunPairUnits(pairCount, parameters.window, parameters.trialLength, control,
               [&](const WorkSplit& split) {
                 return std::make_unique<ClassicPairWorker<ClassicCorrelogramDouble, double>>(
                     parameters, signals, pairs, split, correlogram, missing);
               });
}
