/*
 * Computes the scaled correlogram of many channel pairs together with the coefficient sums and
 * counts behind it. RunScaledPairs checks the parameters and pairs, then passes RunPairUnits a
 * factory that builds a worker for a given split. A worker owns an engine, computes the pair and
 * bins its unit names, and copies those bins into three matrices at the same row and column.
 */
#include "ScaledPairs.h"

#include <memory>

#include "NoValue.h"
#include "PairUnits.h"
#include "PairsChecks.h"
#include "ScaledCorrelogram.h"

namespace {

class ScaledPairWorker : public PairUnitWorker {
 public:
  ScaledPairWorker(const ScaledPairsParameters& parameters,
                   const ChannelSamples& signals, const ChannelPair* pairs,
                   const WorkSplit& split, const ScaledPairsResults& results)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength, refused),
        fisherFlag(parameters.fisher ? 1 : 0),
        results(results) {
    // Tested in the body because refused has its final value only once the engine member has been
    // built.
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.Compute(unit.a, unit.countA, unit.b, unit.countB, fisherFlag, unit.bins);
    const float* correlogram = engine.GetCorrelogram();
    const float* sums = engine.GetCoefficientSums();
    const int32_t* counts = engine.GetCoefficientCounts();
    for (int32_t k = unit.bins.first; k < unit.bins.end; ++k) {
      results.correlogram.At(unit.pair, k) = PublishedValue(correlogram[k], results.missing);
      results.sums.At(unit.pair, k) = PublishedValue(sums[k], results.missing);
      // Integer counts cannot be NaN, so they go in without PublishedValue.
      results.counts.At(unit.pair, k) = counts[k];
    }
  }

 private:
  // Kept ahead of engine, whose constructor is handed it; declared later, its initialiser would
  // wipe the engine's answer.
  int32_t refused = 0;
  ScaledCorrelogram engine;
  const int32_t fisherFlag;
  // A reference, so the caller's struct has to outlive each worker.
  const ScaledPairsResults& results;
};

}  // namespace

void RunScaledPairs(const ScaledPairsParameters& parameters,
                    const ChannelSamples& signals, const ChannelPair* pairs,
                    int64_t pairCount, const ScaledPairsResults& results,
                    const RunControl& control) {
  RequireNoProblem(ScaledParameterProblem(
      parameters.segmentSize, parameters.window, parameters.trialLength));
  RequirePairsWithin(pairs, pairCount, signals.channelCount);
  RunPairUnits(pairCount, parameters.window, parameters.trialLength, control,
               [&](const WorkSplit& split) {
                 return std::make_unique<ScaledPairWorker>(parameters, signals, pairs,
                                                           split, results);
               });
}
