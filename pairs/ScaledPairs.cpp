#include "ScaledPairs.h"

#include <memory>
#include <new>

#include "NoValue.h"
#include "ParallelUnits.h"
#include "PairsChecks.h"
#include "ScaledCorrelogram.h"
#include "WorkSplit.h"

namespace {

// One thread's engine, computing one range of one pair's bins per unit.
class ScaledPairWorker : public UnitWorker {
 public:
  ScaledPairWorker(const ScaledPairsParameters& parameters,
                   const ChannelSamples& signals, const ChannelPair* pairs,
                   const WorkSplit& split, const ScaledPairsResults& results)
      : engine(parameters.segmentSize, parameters.window,
               parameters.trialLength, refused),
        fisherFlag(parameters.fisher ? 1 : 0),
        signals(signals),
        pairs(pairs),
        split(split),
        results(results) {
    if (refused != 0) throw std::bad_alloc();  // checked before: cannot happen
  }

  void Run(int64_t unit) override {
    const int64_t p = split.PairOf(unit);
    const BinRange bins = split.BinsOf(unit);
    const ChannelPair pair = pairs[p];
    engine.Compute(signals.channels[pair.first], signals.CountOf(pair.first),
                   signals.channels[pair.second], signals.CountOf(pair.second),
                   fisherFlag, bins);
    const float* correlogram = engine.GetCorrelogram();
    const float* sums = engine.GetCoefficientSums();
    const int32_t* counts = engine.GetCoefficientCounts();
    for (int32_t k = bins.first; k < bins.end; ++k) {
      results.correlogram.At(p, k) = PublishedValue(correlogram[k], results.missing);
      results.sums.At(p, k) = PublishedValue(sums[k], results.missing);
      results.counts.At(p, k) = counts[k];
    }
  }

 private:
  int32_t refused = 0;
  ScaledCorrelogram engine;
  const int32_t fisherFlag;
  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const WorkSplit& split;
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
  if (pairCount == 0) return;
  const WorkSplit split(pairCount, parameters.window,
                        ThreadsFor(control.threads, pairCount));
  UnitRun run;
  run.units = split.Units();
  run.unitsPerPair = split.ChunksPerPair();
  run.makeWorker = [&] {
    return std::make_unique<ScaledPairWorker>(parameters, signals, pairs, split,
                                              results);
  };
  RunUnits(run, control);
}
