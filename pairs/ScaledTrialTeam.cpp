#include "ScaledTrialTeam.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "MemoryBudget.h"
#include "ParallelUnits.h"
#include "ScaledCorrelogram.h"
#include "ScaledRows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Slots of the ring per thread: enough that a thread held up for a few
// trials' time costs the others nothing.
constexpr int64_t SlotsPerThread = 4;
// Trials per thread below which the end of each pair, where threads run out
// of trials, would cost more than sharing out lags.
constexpr int64_t LeastTrialsPerThread = 8;
// The most the ring may hold; beyond it lags are shared out instead.
constexpr uint64_t RingBytesLimit = uint64_t{64} << 20;
// Lag sizes per range of adding: ranges are added on several threads at
// once, each in trial order, so that adding keeps up with many threads
// recording: one thread adding whole trials of the `wide` benchmark, read
// from the other cores' caches, took about a quarter of the time recording
// each took, so it could not keep up with more than four. Long enough to be
// added in whole vectors.
constexpr int32_t AddingRangeLags = 64;

struct Sizes {
  int64_t trialsPerPair;  // full trials of every pair
  int64_t recordLength;   // floats of one trial's record
};

// Sizes of a team run, or trialsPerPair 0 where there can be none.
Sizes TeamSizes(const ScaledPairsParameters& parameters,
                const ChannelSamples& signals, const ChannelPair* pairs,
                int64_t pairCount) {
  int32_t refused = 0;
  const ScaledCorrelogram engine(parameters.segmentSize, parameters.window,
                                 parameters.trialLength, refused);
  if (refused != 0 || engine.RecordLength() == 0) return {0, 0};
  int64_t trials = -1;
  for (int64_t p = 0; p < pairCount; ++p) {
    const int64_t full = engine.FullTrialCount(signals.CountOf(pairs[p].first),
                                               signals.CountOf(pairs[p].second));
    if (trials >= 0 && full != trials) return {0, 0};
    trials = full;
  }
  return {trials > 0 ? trials : 0, engine.RecordLength()};
}

// One range of lag sizes as it is added: trials below `added` are in the
// sums; `busy` while a thread adds. Padded to its own cache line, as every
// thread reads `added`.
struct alignas(64) AddingRange {
  int32_t firstLag;
  int32_t endLag;
  std::atomic<int64_t> added{0};
  std::atomic<bool> busy{false};
};

// One pair's full trials: trial t is recorded into slot t % slots by
// whichever thread takes it, then added range by range, in trial order.
class PairTeam {
 public:
  PairTeam(ScaledCorrelogram& adder, const float* a, int32_t countA,
           const float* b, int32_t countB, int32_t fisherFlag, int64_t trials,
           float* records, int64_t recordLength, int64_t slots)
      : adder(adder), a(a), countA(countA), b(b), countB(countB),
        fisherFlag(fisherFlag), trials(trials), records(records),
        recordLength(recordLength), slots(slots),
        recorded(new std::atomic<int64_t>[static_cast<size_t>(slots)]) {
    for (int64_t s = 0; s < slots; ++s) recorded[s].store(-1, std::memory_order_relaxed);
    const int32_t lagSizes = adder.BinCount() / 2 + 1;
    const int32_t count = (lagSizes + AddingRangeLags - 1) / AddingRangeLags;
    ranges = std::vector<AddingRange>(static_cast<size_t>(count));
    for (int32_t r = 0; r < count; ++r) {
      ranges[r].firstLag = r * AddingRangeLags;
      ranges[r].endLag = std::min(lagSizes, (r + 1) * AddingRangeLags);
    }
  }

  // `stopping` tells when the run stops, and waiting must end.
  void Record(ScaledCorrelogram& engine, int64_t trial,
              const std::function<bool()>& stopping) {
    if (!WaitForSlot(trial, stopping)) return;
    engine.RecordFullTrial(a, countA, b, countB, fisherFlag, trial, Slot(trial));
    recorded[trial % slots].store(trial);
    // Starting where this trial's number points spreads the threads over
    // the ranges.
    TryAdding(static_cast<size_t>(trial % static_cast<int64_t>(ranges.size())));
  }

  // Once every trial is recorded and no other thread is left.
  void Finish() {
    TryAdding(0);
    for (const AddingRange& range : ranges)
      if (range.added.load() != trials)
        throw std::logic_error("a recorded trial was never added");
  }

 private:
  float* Slot(int64_t trial) { return records + (trial % slots) * recordLength; }

  // Sequentially consistent, as are the stores of `added` and the count of
  // waiting threads: a waiter that counts itself and then finds its slot
  // taken is seen by every adder that frees a slot after that.
  int64_t AddedEverywhere() const {
    int64_t least = trials;
    for (const AddingRange& range : ranges) least = std::min(least, range.added.load());
    return least;
  }

  // A trial's slot is free once the trial a ring earlier has been added in
  // every range. The waiting thread adds too: whoever recorded that trial
  // may have found a range taken and left it to the thread that had it.
  // False when the run stops first.
  bool WaitForSlot(int64_t trial, const std::function<bool()>& stopping) {
    while (trial - AddedEverywhere() >= slots) {
      if (stopping()) return false;
      TryAdding(0);
      std::unique_lock<std::mutex> lock(slotMutex);
      waiting.fetch_add(1);
      slotFreed.wait_for(lock, std::chrono::milliseconds(1),
                         [&] { return trial - AddedEverywhere() < slots; });
      waiting.fetch_sub(1);
    }
    return true;
  }

  bool Recorded(int64_t trial) const {
    return trial < trials && recorded[trial % slots].load() == trial;
  }

  // Each range in turn, from `start`: adds its recorded trials in order for
  // as long as the next one is there, by one thread at a time. A thread
  // finding another at a range leaves it to that one, which looks again
  // once it has let go. All of it sequentially consistent: a trial recorded
  // and then found busy is seen by the look of the thread letting go.
  void TryAdding(size_t start) {
    bool progressed = false;
    for (size_t i = 0; i < ranges.size(); ++i) {
      AddingRange& range = ranges[(start + i) % ranges.size()];
      for (;;) {
        if (range.busy.exchange(true)) break;
        int64_t next = range.added.load();
        while (Recorded(next)) {
          adder.AddRecordedTrial(Slot(next), range.firstLag, range.endLag);
          ++next;
          range.added.store(next);
          progressed = true;
        }
        range.busy.store(false);
        if (!Recorded(next)) break;
      }
    }
    if (progressed && waiting.load() > 0) {
      // Under the waiters' mutex, so that none misses the news between
      // looking and starting to wait.
      { std::lock_guard<std::mutex> lock(slotMutex); }
      slotFreed.notify_all();
    }
  }

  ScaledCorrelogram& adder;
  const float* const a;
  const int32_t countA;
  const float* const b;
  const int32_t countB;
  const int32_t fisherFlag;
  const int64_t trials;
  float* const records;
  const int64_t recordLength;
  const int64_t slots;
  // The trial each slot holds once recorded, -1 before the first.
  std::unique_ptr<std::atomic<int64_t>[]> recorded;
  std::vector<AddingRange> ranges;
  std::atomic<int32_t> waiting{0};
  std::mutex slotMutex;
  std::condition_variable slotFreed;
};

class TeamWorker : public UnitWorker {
 public:
  TeamWorker(const ScaledPairsParameters& parameters, PairTeam& team)
      : team(team),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength,
               refused) {
    if (refused != 0) throw std::bad_alloc();
  }
  void Run(int64_t trial) override { team.Record(engine, trial, stopping); }

 private:
  PairTeam& team;
  int32_t refused = 0;
  ScaledCorrelogram engine;
  const std::function<bool()> stopping = [this] { return RunStopping(); };
};

int64_t SlotsFor(int32_t threads) { return SlotsPerThread * threads; }

// Progress of the whole run from that of pair `pair`'s run.
RunProgress OfWholeRun(const RunProgress& ofPair, int64_t pair, int64_t pairs,
                       Clock::time_point start) {
  RunProgress whole;
  whole.pairs = pairs;
  whole.pairsDone = pair + ofPair.pairsDone;
  whole.secondsSoFar = std::chrono::duration<double>(Clock::now() - start).count();
  whole.secondsLeft = -1.0;
  if (ofPair.secondsLeft >= 0.0) {
    const double perPair = ofPair.secondsSoFar + ofPair.secondsLeft;
    whole.secondsLeft =
        ofPair.secondsLeft + static_cast<double>(pairs - pair - 1) * perPair;
  }
  return whole;
}

}  // namespace

bool ScaledTrialTeamSuits(const ScaledPairsParameters& parameters,
                          const ChannelSamples& signals, const ChannelPair* pairs,
                          int64_t pairCount, int32_t threads) {
  if (threads < 2 || pairCount < 1) return false;
  const Sizes sizes = TeamSizes(parameters, signals, pairs, pairCount);
  if (sizes.trialsPerPair < LeastTrialsPerThread * threads) return false;
  const uint64_t ringBytes = static_cast<uint64_t>(SlotsFor(threads)) *
                             static_cast<uint64_t>(sizes.recordLength) * sizeof(float);
  return ringBytes <= RingBytesLimit;
}

void RunScaledTrialTeam(const ScaledPairsParameters& parameters,
                        const ChannelSamples& signals, const ChannelPair* pairs,
                        int64_t pairCount, const ScaledPairsResults& results,
                        const RunControl& control, int32_t threads) {
  const Sizes sizes = TeamSizes(parameters, signals, pairs, pairCount);
  const int64_t slots = SlotsFor(threads);
  const uint64_t ringFloats = static_cast<uint64_t>(slots) *
                              static_cast<uint64_t>(sizes.recordLength);
  EnsureMemoryFor(ringFloats * sizeof(float));
  const std::unique_ptr<float[]> records(new float[ringFloats]);
  int32_t refused = 0;
  ScaledCorrelogram adder(parameters.segmentSize, parameters.window,
                          parameters.trialLength, refused);
  if (refused != 0) throw std::bad_alloc();

  const Clock::time_point start = Clock::now();
  const int32_t fisherFlag = parameters.fisher ? 1 : 0;
  for (int64_t p = 0; p < pairCount; ++p) {
    const ChannelPair pair = pairs[p];
    const float* a = signals.channels[pair.first];
    const float* b = signals.channels[pair.second];
    const int32_t countA = signals.CountOf(pair.first);
    const int32_t countB = signals.CountOf(pair.second);
    adder.BeginRecorded(a, countA, b, countB, fisherFlag);
    PairTeam team(adder, a, countA, b, countB, fisherFlag, sizes.trialsPerPair,
                  records.get(), sizes.recordLength, slots);

    RunControl pairControl = control;
    pairControl.threads = threads;
    if (control.progress) {
      pairControl.progress = [&](const RunProgress& ofPair) {
        return control.progress(OfWholeRun(ofPair, p, pairCount, start));
      };
    }
    UnitRun run;
    run.units = sizes.trialsPerPair;
    run.pairs = 1;
    run.makeWorker = [&]() -> std::unique_ptr<UnitWorker> {
      return std::make_unique<TeamWorker>(parameters, team);
    };
    RunUnits(run, pairControl);
    team.Finish();
    adder.FinishRecorded();
    PublishScaledRow(adder, p, BinRange{0, adder.BinCount()}, results);
  }
}
