/*
 * Correlates channels whose non-finite samples were zeroed, then normalizes the raw sums by how
 * many sample pairs were valid. RunOmitting prepares the channels once in FiniteChannels, then has
 * an OmittingWorker take units of pairs and bins. The workers share the prepared channels without
 * changing them, and write their units' bins into the result matrix. The prepared channels must
 * outlive the run, because the view the workers read points into them.
 */
#include "runner/ClassicOmitting.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engines/base/MemoryBudget.h"
#include "engines/base/NoValue.h"
#include "engines/base/TrialCounts.h"
#include "engines/classic/ClassicCorrelogram.h"
#include "engines/classic/ClassicCorrelogramDouble.h"
#include "engines/classic/ClassicNormalization.h"
#include "engines/classic/FinitePairCounts.h"
#include "engines/classic/FiniteRuns.h"
#include "runner/EngineRefusal.h"
#include "runner/PairUnits.h"
#include "runner/ParallelUnits.h"
#include "runner/WorkSplit.h"
#include "runner/PairsChecks.h"

namespace {

// Runs `work` for each of `count` channels on the run's threads, without
// its progress reports: preparing takes a small part of the run.
void ForEachChannel(int32_t count, const RunControl& control,
                    const std::function<void(int32_t)>& work) {
  // Holds `work` by reference, so the caller's function has to live until RunUnits returns.
  class ChannelWorker : public UnitWorker {
   public:
    explicit ChannelWorker(const std::function<void(int32_t)>& work) : work(work) {}
    void Run(int64_t unit) override { work(static_cast<int32_t>(unit)); }

   private:
    const std::function<void(int32_t)>& work;
  };
  if (count == 0) return;
  UnitRun run;
  run.units = count;
  run.pairs = count;
  run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
    return std::make_unique<ChannelWorker>(work);
  };
  // The copy keeps the caller's thread count and cancel flag; only the progress callback is
  // dropped.
  RunControl quiet = control;
  quiet.progress = nullptr;
  RunUnits(run, quiet);
}

// The channels of a run in one precision with their non-finite samples set
// to 0, and every channel's finite runs. Finite channels are read where they
// are. Found and copied channel by channel on the run's threads.
template <typename Sample>
class FiniteChannels {
 public:
  // Works in two passes over the channels: the first only counts, so that the memory needed is
  // known and checked before the copies and runs are allocated; the second fills them.
  FiniteChannels(const Sample* const* channels, const ChannelSamples& signals,
                 int32_t window, const RunControl& control) {
    const int32_t C = signals.channelCount;
    // Rows start as the caller's own pointers and only channels with non-finite samples are
    // redirected, so the caller's samples must stay alive as long as this object.
    rows.assign(channels, channels + C);
    runs.resize(static_cast<size_t>(C));
    finite.assign(static_cast<size_t>(C), 1);
    std::vector<int64_t> runCounts(static_cast<size_t>(C), 0);
    // A unit writes only the elements of its own channel, so the threads need no lock.
    ForEachChannel(C, control, [&](int32_t c) {
      const int32_t count = signals.CountOf(c);
      const int64_t found = FiniteRunCount(channels[c], count);
      runCounts[static_cast<size_t>(c)] = found;
      finite[static_cast<size_t>(c)] = AllFinite(channels[c], count, found) ? 1 : 0;
    });
    // All copies share one block, and an offset is where a channel's copy starts. With lengths
    // 100, 50 and 80 and only channel 1 finite, the offsets are 0, 0 and 100 and 180 samples are
    // copied; channel 1's offset is not used.
    std::vector<int64_t> offsets(static_cast<size_t>(C), 0);
    int64_t copied = 0, runCount = 0;
    for (int32_t c = 0; c < C; ++c) {
      // Added before finite channels are skipped, since their runs are stored as well.
      runCount += runCounts[static_cast<size_t>(c)];
      if (finite[static_cast<size_t>(c)]) continue;
      offsets[static_cast<size_t>(c)] = copied;
      copied += signals.CountOf(c);
    }
    EnsureMemoryFor(OmittingBytes(copied, sizeof(Sample), runCount, window,
                                  ThreadsFor(control.threads, UnlimitedUnits)));
    // The samples are left uninitialized here; the second pass writes each channel's part. With
    // nothing to copy the pointer stays null and is not used.
    if (copied > 0) zeroed.reset(new Sample[static_cast<size_t>(copied)]);
    ForEachChannel(C, control, [&](int32_t c) {
      const int32_t count = signals.CountOf(c);
      // Finite channels need their runs too: when just one channel of a pair has non-finite
      // samples, the counter still takes the runs of both.
      runs[static_cast<size_t>(c)] =
          FiniteRunsOf(channels[c], count, runCounts[static_cast<size_t>(c)]);
      if (finite[static_cast<size_t>(c)]) return;
      Sample* const copy = zeroed.get() + offsets[static_cast<size_t>(c)];
      CopyWithNonFiniteZeroed(channels[c], count, copy);
      rows[static_cast<size_t>(c)] = copy;
    });
  }

  // Copies the description, not the samples: lengths stay the caller's and only the row pointers
  // of this precision are replaced. The result is valid while this object lives.
  ChannelSamples View(const ChannelSamples& signals) const {
    ChannelSamples view = signals;
    if constexpr (sizeof(Sample) == sizeof(float))
      view.channels = rows.data();
    else
      view.doubleChannels = rows.data();
    return view;
  }
  bool Finite(int32_t channel) const { return finite[static_cast<size_t>(channel)] != 0; }
  const std::vector<FiniteRun>& Runs(int32_t channel) const {
    return runs[static_cast<size_t>(channel)];
  }

 private:
  std::vector<const Sample*> rows;
  std::vector<std::vector<FiniteRun>> runs;
  std::vector<uint8_t> finite;  // set from several threads: not vector<bool>
  std::unique_ptr<Sample[]> zeroed;
};

// What differs between the precisions: the engine, its trial count and its
// marker for a bin without a value (PublishedValue turns either into the
// caller's).
template <typename Sample>
struct OmittingPrecision;
template <>
struct OmittingPrecision<float> {
  using Engine = ClassicCorrelogram;
  static constexpr float None = NoValue;
  static int64_t Trials(int64_t NA, int64_t NB, int32_t T) {
    return std::min(SinglePrecisionTrialCount(static_cast<int32_t>(NA), T),
                    SinglePrecisionTrialCount(static_cast<int32_t>(NB), T));
  }
};
template <>
struct OmittingPrecision<double> {
  using Engine = ClassicCorrelogramDouble;
  static constexpr double None = std::numeric_limits<double>::quiet_NaN();
  static int64_t Trials(int64_t NA, int64_t NB, int32_t T) {
    // Rounds up, so a partial last trial counts, and the shorter signal decides: NA = 250, NB =
    // 320 and T = 100 give min(3, 4) = 3.
    return std::min((NA + T - 1) / T, (NB + T - 1) / T);
  }
};

// One engine and one counter serve all the units this worker is given, so neither is allocated
// again per unit.
template <typename Sample>
class OmittingWorker : public PairUnitWorker {
  using Traits = OmittingPrecision<Sample>;

 public:
  OmittingWorker(const ClassicPairsParameters& parameters, const ChannelSamples& view,
                 const FiniteChannels<Sample>& channels, const ChannelPair* pairs,
                 const WorkSplit& split, const ResultMatrix& correlogram, double missing)
      : PairUnitWorker(view, pairs, split),
        engine(parameters.window, parameters.trialLength, refused),
        counter(parameters.window, parameters.trialLength),
        parameters(parameters),
        channels(channels),
        pairs(pairs),
        correlogram(correlogram),
        missing(missing) {
    // Checked once the engine is built, so a refused engine never reaches Run.
    RequireAccepted(refused);
  }

  void Run(int64_t index) override {
    const Unit unit = UnitOf(index);
    const Sample* a;
    const Sample* b;
    if constexpr (sizeof(Sample) == sizeof(float)) {
      a = unit.a;
      b = unit.b;
    } else {
      a = unit.doubleA;
      b = unit.doubleB;
    }
    if (unit.countA <= 0 || unit.countB <= 0) {  // the engine's no-value row
      for (int32_t k = unit.bins.first; k < unit.bins.end; ++k)
        correlogram.At(unit.pair, k) = missing;
      return;
    }
    // Mode 0 keeps the sums raw whatever mode the caller chose. Normalizing here would use the
    // engine's counts, which include pairs with a zeroed sample; the caller's mode is applied
    // below with the valid counts.
    engine.Compute(a, unit.countA, b, unit.countB, 0, unit.bins);
    const Sample* sums = engine.GetCorrelogram();
    const auto* reached = engine.GetPairCounts();
    const ChannelPair pair = pairs[unit.pair];
    // Stays null when both channels are finite: the engine's own counts are then exact and the
    // counting is skipped.
    const int64_t* valid = nullptr;
    if (!channels.Finite(pair.first) || !channels.Finite(pair.second)) {
      const std::vector<FiniteRun>& runsA = channels.Runs(pair.first);
      const std::vector<FiniteRun>& runsB = channels.Runs(pair.second);
      valid = counter.Count(runsA.data(), static_cast<int64_t>(runsA.size()), unit.countA,
                            runsB.data(), static_cast<int64_t>(runsB.size()), unit.countB,
                            Traits::Trials(unit.countA, unit.countB, parameters.trialLength));
    }
    const int32_t W = parameters.window;
    // Bin W is lag 0 of the 2W+1 bins. It is read for every non-empty unit, even one whose own
    // bins do not include it.
    const int64_t validZeroLag = valid != nullptr ? valid[W] : reached[W];
    for (int32_t k = unit.bins.first; k < unit.bins.end; ++k) {
      // If the engine reached 1000 pairs at a lag and 30 of them held a non-finite sample, n is
      // 970 while reached[k] stays 1000; the sum already lacks those 30 because their products
      // were 0.
      const int64_t n = valid != nullptr ? valid[k] : reached[k];
      const Sample value = OmittingNormalizedSum(sums[k], n, static_cast<int64_t>(reached[k]),
                                                 validZeroLag, parameters.normalizeMode,
                                                 Traits::None);
      correlogram.At(unit.pair, k) = PublishedValue(value, missing);
    }
  }

 private:
  // Must be declared before the engine: members are initialized in declaration order, so placed
  // later its 0 would overwrite what the engine's constructor reported.
  int32_t refused = 0;
  typename Traits::Engine engine;
  FinitePairCounts counter;
  // The references and the pairs pointer are not owned; what they refer to must outlive the
  // worker.
  const ClassicPairsParameters& parameters;
  const FiniteChannels<Sample>& channels;
  const ChannelPair* const pairs;
  const ResultMatrix& correlogram;
  const double missing;
};

template <typename Sample>
void RunOmitting(const Sample* const* rows, const ClassicPairsParameters& parameters,
                 const ChannelSamples& signals, const ChannelPair* pairs, int64_t pairCount,
                 const ResultMatrix& correlogram, double missing, const RunControl& control) {
  // Without pairs, leave before the channels are scanned and copied.
  if (pairCount == 0) return;
  const WorkSplit split(pairCount, parameters.window, parameters.trialLength,
                        ThreadsFor(control.threads, UnlimitedUnits));
  // Prepares every channel of the recording, including those no pair uses, before any unit starts.
  const FiniteChannels<Sample> channels(rows, signals, parameters.window, control);
  const ChannelSamples view = channels.View(signals);
  RunPairUnits(split, pairCount, control, [&](const WorkSplit& units) {
    return std::make_unique<OmittingWorker<Sample>>(parameters, view, channels, pairs, units,
                                                    correlogram, missing);
  });
}

}  // namespace

uint64_t OmittingBytes(int64_t copiedSamples, int64_t sampleBytes, int64_t runs,
                       int32_t window, int32_t threads) {
  // The factors are widened first, so the products are formed in 64 bits. For example, 180 copied
  // doubles add 1440 bytes, to which the runs and each thread's counter are added.
  return static_cast<uint64_t>(copiedSamples) * static_cast<uint64_t>(sampleBytes) +
         static_cast<uint64_t>(runs) * sizeof(FiniteRun) +
         static_cast<uint64_t>(threads) * FinitePairCounts::BytesFor(window);
}

void RunClassicPairsOmitting(const ClassicPairsParameters& parameters,
                             const ChannelSamples& signals, const ChannelPair* pairs,
                             int64_t pairCount, const ResultMatrix& correlogram,
                             double missing, const RunControl& control) {
  if (parameters.precision == Precision::Double) {
    // Comes first because RunOmitting reads the double-precision row pointers straight away.
    RequireDoubleChannels(signals);
    RunOmitting(signals.doubleChannels, parameters, signals, pairs, pairCount, correlogram,
                missing, control);
  } else {
    RunOmitting(signals.channels, parameters, signals, pairs, pairCount, correlogram, missing,
                control);
  }
}
