/*
 * Checks a classic run's parameters and pairs, then sends it one of three ways. Runs that omit
 * non-finite samples go to their own runner in either precision, other double-precision runs to
 * another, and single-precision runs are split into units here for ClassicPairWorker.
 */
#include "runner/ClassicPairs.h"

#include <memory>

#include "engines/classic/ClassicCorrelogram.h"
#include "runner/ClassicOmitting.h"
#include "runner/ClassicPairWorker.h"
#include "runner/DoublePairs.h"
#include "runner/PairUnits.h"
#include "runner/PairsChecks.h"

void RunClassicPairs(const ClassicPairsParameters& parameters,
                     const ChannelSamples& signals, const ChannelPair* pairs,
                     int64_t pairCount, const ResultMatrix& correlogram,
                     double missing, const RunControl& control) {
  // Both checks precede the branches because the omitting run relies on them and indexes its
  // channels by the pairs' numbers unchecked.
  RequireNoProblem(ClassicParameterProblem(
      parameters.window, parameters.trialLength, parameters.normalizeMode));
  RequirePairsWithin(pairs, pairCount, signals.channelCount);
  // Tested before the precision, or a double-precision run would go to RunClassicPairsInDouble and
  // its omission would not be handled here.
  if (parameters.omitNonFinite) {
    RunClassicPairsOmitting(parameters, signals, pairs, pairCount, correlogram, missing,
                            control);
    return;
  }
  if (parameters.precision == Precision::Double) {
    RunClassicPairsInDouble(parameters, signals, pairs, pairCount, correlogram, missing,
                            control);
    return;
  }
  RunPairUnits(pairCount, parameters.window, parameters.trialLength, control,
               [&](const WorkSplit& split) {
                 return std::make_unique<ClassicPairWorker<ClassicCorrelogram, float>>(
                     parameters, signals, pairs, split, correlogram, missing);
               });
}
