#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "runner/ChannelPairs.h"
#include "runner/EngineRefusal.h"
#include "runner/PairSignals.h"
#include "runner/ParallelUnits.h"
#include "runner/PairsData.h"
#include "runner/RunControl.h"
#include "runner/WorkSplit.h"

// What both many-pairs runners share: each thread's worker owns one engine
// and computes, per unit, one range of one pair's bins.
class PairUnitWorker : public UnitWorker {
 protected:
  // One unit's pair, bins and signals.
  struct Unit : PairSignals {
    int64_t pair;
    BinRange bins;
  };

  PairUnitWorker(const ChannelSamples& signals, const ChannelPair* pairs,
                 const WorkSplit& split)
      : signals(signals), pairs(pairs), split(split) {}

  Unit UnitOf(int64_t unit) const {
    const int64_t p = split.PairOf(unit);
    return {SignalsOf(signals, pairs[p]), p, split.BinsOf(unit)};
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
