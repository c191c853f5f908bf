#include "runner/ClassicPairs.h"

#include <memory>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/base/NoValue.h"
#include "runner/ClassicOmitting.h"
#include "runner/DoublePairs.h"
#include "runner/PairUnits.h"
#include "runner/PairsChecks.h"

namespace {

class ClassicPairWorker : public PairUnitWorker {
 public:
  ClassicPairWorker(const ClassicPairsParameters& parameters,
                    const ChannelSamples& signals, const ChannelPair* pairs,
                    const WorkSplit& split, const ResultMatrix& correlogram,
                    double missing)
      : PairUnitWorker(signals, pairs, split),
        engine(parameters.window, parameters.trialLength, refused),
        normalizeMode(parameters.normalizeMode),
        correlogram(correlogram),
        missing(missing) {
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    engine.WatchPieces(Pieces());
    if (!engine.Compute(unit.a, unit.countA, unit.b, unit.countB, normalizeMode, unit.bins))
      return;
    const float* values = engine.GetCorrelogram();
    for (int32_t k = unit.bins.first; k < unit.bins.end; ++k)
      correlogram.At(unit.pair, k) = PublishedValue(values[k], missing);
  }

 private:
  int32_t refused = 0;
  ClassicCorrelogram engine;
  const int32_t normalizeMode;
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
                 return std::make_unique<ClassicPairWorker>(parameters, signals, pairs,
                                                            split, correlogram, missing);
               });
}
