#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "runner/ChannelPairs.h"
#include "runner/EngineRefusal.h"
#include "runner/ParallelUnits.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/WorkSplit.h"

// What both many-pairs runners share: each thread's worker owns one engine
// and computes, per unit, one range of one pair's bins.
class PairUnitWorker : public UnitWorker {
 protected:
  // One unit's pair, bins and signals: in single precision at a and b, in
  // double precision at doubleA and doubleB (null in a run of the other).
  struct Unit {
    int64_t pair;
    BinRange bins;
    const float* a;
    int32_t countA;
    const float* b;
    int32_t countB;
    const double* doubleA;
    const double* doubleB;

    // The signals in the precision of Sample (float or double).
    template <typename Sample>
    const Sample* SamplesA() const {
      if constexpr (std::is_same_v<Sample, double>) return doubleA;
      else return a;
    }
    template <typename Sample>
    const Sample* SamplesB() const {
      if constexpr (std::is_same_v<Sample, double>) return doubleB;
      else return b;
    }
  };

  PairUnitWorker(const ChannelSamples& signals, const ChannelPair* pairs,
                 const WorkSplit& split)
      : signals(signals), pairs(pairs), split(split) {}

  Unit UnitOf(int64_t unit) const {
    const int64_t p = split.PairOf(unit);
    const ChannelPair pair = pairs[p];
    const float* const* single = signals.channels;
    const double* const* wide = signals.doubleChannels;
    return {p,
            split.BinsOf(unit),
            single != nullptr ? single[pair.first] : nullptr,
            signals.CountOf(pair.first),
            single != nullptr ? single[pair.second] : nullptr,
            signals.CountOf(pair.second),
            wide != nullptr ? wide[pair.first] : nullptr,
            wide != nullptr ? wide[pair.second] : nullptr};
  }

 private:
  const ChannelSamples& signals;
  const ChannelPair* const pairs;
  const WorkSplit& split;
};

// Runs the units of `split`, a split of `pairCount` pairs, on the threads
// `control` asks for, each thread with the worker makeWorker(split)
// returns.
template <typename MakeWorker>
void RunPairUnits(const WorkSplit& split, int64_t pairCount, const RunControl& control,
                  MakeWorker&& makeWorker) {
  if (pairCount == 0) return;
  UnitRun run;
  run.units = split.Units();
  run.pairs = pairCount;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> { return makeWorker(split); };
  RunUnits(run, control);
}

// The same with `pairCount` pairs of 2W+1 bins cut into units for the
// threads `control` asks for.
template <typename MakeWorker>
void RunPairUnits(int64_t pairCount, int32_t window, int32_t trialLength,
                  const RunControl& control, MakeWorker&& makeWorker) {
  if (pairCount == 0) return;
  const WorkSplit split(pairCount, window, trialLength,
                        ThreadsFor(control.threads, UnlimitedUnits));
  RunPairUnits(split, pairCount, control, std::forward<MakeWorker>(makeWorker));
}
