/*
 * Computes the classic correlogram of many channel pairs, one result row per pair. RunClassicPairs
 * checks the parameters and the pair list, lets WorkSplit cut the work into units, and gives
 * RunUnits a factory for workers. Each worker owns an engine, turns a unit number into a pair and
 * a range of bins, and writes that range of the pair's row. The workers hold the signals, the
 * split and the result matrix by reference, so these must outlive the run.
 */
#include "ClassicPairs.h"

#include <memory>
#include <new>

#include "ClassicCorrelogram.h"
#include "NoValue.h"
#include "ParallelUnits.h"
#include "PairsChecks.h"
#include "WorkSplit.h"

namespace {

// One thread's engine, computing one range of one pair's bins per unit.
class ClassicPairWorker : public UnitWorker {
 public:
  ClassicPairWorker(const ClassicPairsParameters& parameters,
                    const ChannelSamples& signals, const ChannelPair* pairs,
                    const WorkSplit& split, const ResultMatrix& correlogram,
                    double missing)
      : engine(parameters.window, parameters.trialLength, refused),
        normalizeMode(parameters.normalizeMode),
        signals(signals),
        pairs(pairs),
        split(split),
        correlogram(correlogram),
        missing(missing) {
    if (refused != 0) throw std::bad_alloc();  // checked before: cannot happen
  }

  void Run(int64_t unit) override {
    const int64_t p = split.PairOf(unit);
    const BinRange bins = split.BinsOf(unit);
    const ChannelPair pair = pairs[p];
    engine.Compute(signals.channels[pair.first], signals.CountOf(pair.first),
                   signals.channels[pair.second], signals.CountOf(pair.second),
                   normalizeMode, bins);
    const float* values = engine.GetCorrelogram();
    // bins.end is exclusive. Only this unit's bins are written: where a pair is cut into chunks,
    // the rest of row p belongs to other units.
    for (int32_t k = bins.first; k < bins.end; ++k)
      correlogram.At(p, k) = PublishedValue(values[k], missing);
  }

 private:
  // Must stay declared before engine: members are initialised in declaration order, and the
  // engine's constructor is handed this variable, so a later initialiser would put 0 over what it
  // reported.
  int32_t refused = 0;
  ClassicCorrelogram engine;
  const int32_t normalizeMode;
  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const WorkSplit& split;
  const ResultMatrix& correlogram;
  const double missing;
};

}  // namespace

void RunClassicPairs(const ClassicPairsParameters& parameters,
                     const ChannelSamples& signals, const ChannelPair* pairs,
                     int64_t pairCount, const ResultMatrix& correlogram,
                     double missing, const RunControl& control) {
  RequireNoProblem(ClassicParameterProblem(
      parameters.window, parameters.trialLength, parameters.normalizeMode));
  RequirePairsWithin(pairs, pairCount, signals.channelCount);
  // After the checks, so that bad parameters are reported even for an empty list.
  if (pairCount == 0) return;
  const WorkSplit split(pairCount, parameters.window,
                        ThreadsFor(control.threads, pairCount));
  UnitRun run;
  run.units = split.Units();
  run.unitsPerPair = split.ChunksPerPair();
  run.makeWorker = [&] {
    return std::make_unique<ClassicPairWorker>(parameters, signals, pairs,
                                               split, correlogram, missing);
  };
  RunUnits(run, control);
}
