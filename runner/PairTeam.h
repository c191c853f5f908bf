#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// The schedule of a trial team (ScaledTrialTeam.h) in either precision:
// which thread records which trial, the ring the records wait in, and the
// adding of the records in trial order, range of lags by range of lags.

// One pair's full trials. Trial t is recorded into a buffer of the pool by
// whichever thread takes it and published in slot t % slots, once the
// trial a ring earlier has been added; published trials are added range by
// range, in trial order, and their buffers go back to the pool.
//
// `Trials` is the arithmetic of a precision, which the team only schedules:
//   Trials::Engine                          the threads' engine;
//   Record(engine, trial, buffer, stopping) records a trial into a buffer:
//                                           false when the run stopped it
//                                           first, the record unfinished;
//   Add(buffer, trial, firstLag, endLag)    adds a buffer's record to the
//                                           pair's sums, the bins of lag
//                                           sizes firstLag ... endLag - 1,
//                                           while other ranges add theirs.
//
// A thread that waits long for a slot because the oldest trial not yet
// added is still being recorded by another thread (one whose core was
// taken away) records that trial itself: the trial's bits are the same
// whoever computes them, and whichever copy is published first is added,
// the other one dropped.
template <class Trials>
class PairTeam {
 public:
  using Engine = typename Trials::Engine;

  // `trials` full trials of a pair whose lag sizes are 0 ... lagSizes - 1,
  // in `buffers` buffers published in `slots` slots.
  PairTeam(Trials& arithmetic, int64_t trials, int32_t lagSizes, int64_t slots,
           int64_t buffers)
      : arithmetic(arithmetic), trials(trials), slots(slots),
        published(new std::atomic<int64_t>[static_cast<size_t>(slots)]),
        rangesAdded(new std::atomic<int64_t>[static_cast<size_t>(slots)]),
        redoneTrial(new std::atomic<int64_t>[static_cast<size_t>(slots)]) {
    for (int64_t s = 0; s < slots; ++s) {
      published[s].store(0, std::memory_order_relaxed);
      rangesAdded[s].store(0, std::memory_order_relaxed);
      redoneTrial[s].store(-1, std::memory_order_relaxed);
    }
    for (int64_t buffer = buffers - 1; buffer >= 0; --buffer) freeBuffers.push_back(buffer);
    const int32_t count = (lagSizes + AddingRangeLags - 1) / AddingRangeLags;
    ranges = std::vector<AddingRange>(static_cast<size_t>(count));
    for (int32_t r = 0; r < count; ++r) {
      ranges[r].firstLag = r * AddingRangeLags;
      ranges[r].endLag = std::min(lagSizes, (r + 1) * AddingRangeLags);
    }
  }

  // Records trial `trial` with `engine` and passes it on. `stopping` tells
  // when the run stops, and waiting must end.
  void Run(Engine& engine, int64_t trial, const std::function<bool()>& stopping) {
    const Clock::time_point start = Clock::now();
    const int64_t buffer = TakeBuffer(stopping);
    if (buffer < 0) return;
    if (!arithmetic.Record(engine, trial, buffer, stopping)) {
      ReturnBuffer(buffer);
      return;
    }
    const Clock::duration took = Clock::now() - start;
    if (!WaitForSlot(engine, trial, took, stopping) || !Publish(trial, buffer))
      ReturnBuffer(buffer);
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
  using Clock = std::chrono::steady_clock;

  // Lag sizes per range of adding: ranges are added on several threads at
  // once, each in trial order, so that adding keeps up with many threads
  // recording: one thread adding whole trials of the `wide` benchmark, read
  // from the other cores' caches, took about a quarter of the time recording
  // each took, so it could not keep up with more than four. Long enough to be
  // added in whole vectors.
  static constexpr int32_t AddingRangeLags = 64;

  // One range of lag sizes as it is added: trials below `added` are in the
  // sums; `busy` while a thread adds. Padded to its own cache line, as every
  // thread reads `added`.
  struct alignas(64) AddingRange {
    int32_t firstLag;
    int32_t endLag;
    std::atomic<int64_t> added{0};
    std::atomic<bool> busy{false};
  };

  // A slot's value: 0 before its first trial, then (trial + 1) * BufferCodes
  // + the buffer holding the trial's record.
  static constexpr int64_t BufferCodes = int64_t{1} << 20;
  static int64_t TrialOf(int64_t value) { return value / BufferCodes - 1; }
  static int64_t BufferOf(int64_t value) { return value % BufferCodes; }

  // Sequentially consistent, as are the stores of `added` and the count of
  // waiting threads: a waiter that counts itself and then finds its slot
  // taken is seen by every adder that frees a slot after that.
  int64_t AddedEverywhere() const {
    int64_t least = trials;
    for (const AddingRange& range : ranges) least = std::min(least, range.added.load());
    return least;
  }

  bool SlotFree(int64_t trial) const { return trial - AddedEverywhere() < slots; }

  // A trial's slot is free once the trial a ring earlier has been added in
  // every range. The waiting thread adds too: whoever recorded that trial
  // may have found a range taken and left it to the thread that had it; and
  // once it has waited as long as its own trial took, it records the trial
  // holding everything up, if nobody has. False when the run stops first.
  bool WaitForSlot(Engine& engine, int64_t trial, Clock::duration took,
                   const std::function<bool()>& stopping) {
    const Clock::time_point since = Clock::now();
    while (!SlotFree(trial)) {
      if (stopping()) return false;
      TryAdding(0);
      if (Clock::now() - since >= took && !RedoOldest(engine, stopping)) return false;
      std::unique_lock<std::mutex> lock(slotMutex);
      waiting.fetch_add(1);
      slotFreed.wait_for(lock, std::chrono::microseconds(200),
                         [&] { return SlotFree(trial); });
      waiting.fetch_sub(1);
    }
    return true;
  }

  // Records the oldest trial not yet added, if it is not published and no
  // other thread has taken it up again. False when the run stops first.
  bool RedoOldest(Engine& engine, const std::function<bool()>& stopping) {
    const int64_t oldest = AddedEverywhere();
    if (oldest >= trials || Recorded(oldest)) return true;
    std::atomic<int64_t>& redone = redoneTrial[oldest % slots];
    int64_t before = redone.load();
    if (before >= oldest || !redone.compare_exchange_strong(before, oldest)) return true;
    const int64_t buffer = TakeBuffer(stopping);
    if (buffer < 0) return false;
    if (!arithmetic.Record(engine, oldest, buffer, stopping)) {
      ReturnBuffer(buffer);
      return false;
    }
    if (!Publish(oldest, buffer)) ReturnBuffer(buffer);
    TryAdding(0);
    return true;
  }

  // Publishes a trial whose slot is free: false when another thread
  // published it first.
  bool Publish(int64_t trial, int64_t buffer) {
    std::atomic<int64_t>& slot = published[trial % slots];
    int64_t before = slot.load();
    while (TrialOf(before) < trial) {
      if (slot.compare_exchange_weak(before, (trial + 1) * BufferCodes + buffer)) return true;
    }
    return false;
  }

  bool Recorded(int64_t trial) const {
    return trial < trials && TrialOf(published[trial % slots].load()) == trial;
  }

  // The pool holds enough buffers for every slot, and two for each thread
  // (its own trial and one taken up again); it only runs dry for a moment
  // while a buffer added everywhere is on its way back. -1 when the run
  // stops first.
  int64_t TakeBuffer(const std::function<bool()>& stopping) {
    std::unique_lock<std::mutex> lock(poolMutex);
    while (freeBuffers.empty()) {
      if (stopping()) return -1;
      bufferReturned.wait_for(lock, std::chrono::microseconds(200));
    }
    const int64_t buffer = freeBuffers.back();
    freeBuffers.pop_back();
    return buffer;
  }

  void ReturnBuffer(int64_t buffer) {
    {
      std::lock_guard<std::mutex> lock(poolMutex);
      freeBuffers.push_back(buffer);
    }
    bufferReturned.notify_one();
  }

  // Each range in turn, from `start`: adds its recorded trials in order for
  // as long as the next one is there, by one thread at a time. A thread
  // finding another at a range leaves it to that one, which looks again
  // once it has let go. All of it sequentially consistent: a trial recorded
  // and then found busy is seen by the look of the thread letting go. The
  // last range to add a trial gives its buffer back.
  void TryAdding(size_t start) {
    bool progressed = false;
    const int64_t rangeCount = static_cast<int64_t>(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      AddingRange& range = ranges[(start + i) % ranges.size()];
      for (;;) {
        if (range.busy.exchange(true)) break;
        int64_t next = range.added.load();
        while (Recorded(next)) {
          const int64_t buffer = BufferOf(published[next % slots].load());
          arithmetic.Add(buffer, next, range.firstLag, range.endLag);
          // Counted before `added` says so: once every range's `added` has
          // passed the trial, the slot takes the trial a ring later, whose
          // adds count on the same counter. A count of this trial coming
          // after them would end that trial's round early, and its buffer
          // would go back while ranges still read it.
          if (rangesAdded[next % slots].fetch_add(1) % rangeCount == rangeCount - 1)
            ReturnBuffer(buffer);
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

  Trials& arithmetic;
  const int64_t trials;
  const int64_t slots;
  std::unique_ptr<std::atomic<int64_t>[]> published;    // per slot, as above
  std::unique_ptr<std::atomic<int64_t>[]> rangesAdded;  // per slot, all its trials'
  std::unique_ptr<std::atomic<int64_t>[]> redoneTrial;  // per slot, last taken up again
  std::vector<AddingRange> ranges;
  std::atomic<int32_t> waiting{0};
  std::mutex slotMutex;
  std::condition_variable slotFreed;
  std::mutex poolMutex;
  std::condition_variable bufferReturned;
  std::vector<int64_t> freeBuffers;  // poolMutex
};

