#include "runner/ParallelUnits.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "runner/UsableCores.h"

namespace {

using Clock = std::chrono::steady_clock;

// Monotonic time to within a few milliseconds.
std::chrono::nanoseconds CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

class UnitRunState;

// One thread's watch over the pieces of its units: how far the unit under
// way has come, for progress, and whether the run is stopping. The calling
// thread working alone also reports progress from here, between pieces.
// On a cache line of its own, as its thread writes it between pieces.
class alignas(64) UnitPieces final : public PieceWatch {
 public:
  UnitPieces(UnitRunState& state, bool alone) : state(state), alone(alone) {}
  bool Continue(const PieceProgress& progress) override;
  // The share of the unit under way done; 0 between units.
  double Share() const { return share.load(std::memory_order_relaxed); }
  void EndUnit() { share.store(0.0, std::memory_order_relaxed); }

 private:
  UnitRunState& state;
  const bool alone;
  std::atomic<double> share{0.0};
};

// State the calling thread and the workers share for one run.
class UnitRunState {
 public:
  UnitRunState(const UnitRun& run, const RunControl& control, int32_t threads)
      : run(run), control(control), start(Clock::now()),
        nextReport(CoarseNow() + control.progressInterval) {
    if (run.unitsBefore && run.units > 0) {
      finished.reset(new std::atomic<bool>[static_cast<size_t>(run.units)]);
      for (int64_t u = 0; u < run.units; ++u) finished[u].store(false, std::memory_order_relaxed);
    }
    for (int32_t t = 0; t < threads; ++t)
      pieces.push_back(std::make_unique<UnitPieces>(*this, threads == 1));
  }

  // Takes and runs units until none is left or the run stops; `thread`
  // counts the threads from 0.
  void Work(int32_t thread) {
    try {
      UnitPieces& watch = *pieces[static_cast<size_t>(thread)];
      std::unique_ptr<UnitWorker> worker = MakeWorker(watch);
      while (!Stopped()) {
        const int64_t unit = next.fetch_add(1, std::memory_order_relaxed);
        if (unit >= run.units) break;
        if (!WaitForEarlierPhases(unit)) break;
        worker->Run(unit);
        // A unit stopped between its pieces is not done.
        if (Stopped()) break;
        watch.EndUnit();
        done.fetch_add(1, std::memory_order_release);
        if (finished && MarkFinished(unit) && phaseWaiters.load() > 0) {
          // Under the mutex, so that no waiter misses the count between
          // looking at it and starting to wait.
          { std::lock_guard<std::mutex> lock(mutex); }
          phaseDone.notify_all();
        }
      }
    } catch (...) {
      Fail(std::current_exception());
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++finishedThreads;
    wake.notify_all();
    phaseDone.notify_all();
  }

  // The calling thread's share while `threads` workers run: progress until
  // they have all finished.
  void Watch(int32_t threads) {
    std::unique_lock<std::mutex> lock(mutex);
    while (finishedThreads < threads) {
      wake.wait_for(lock, control.progressInterval);
      if (finishedThreads >= threads) break;
      lock.unlock();
      Report();
      lock.lock();
    }
  }

  // The calling thread as the only worker: progress between units, and
  // between the pieces of each (UnitPieces).
  void WorkAlone() {
    UnitPieces& watch = *pieces.front();
    std::unique_ptr<UnitWorker> worker = MakeWorker(watch);
    for (int64_t unit = 0; unit < run.units && !Stopped(); ++unit) {
      worker->Run(unit);
      if (Stopped()) break;
      watch.EndUnit();
      done.fetch_add(1, std::memory_order_relaxed);
      ReportWhenDue();
    }
  }

  // On the calling thread working alone: a report once progressInterval
  // has passed since the last. Pieces may take microseconds, so the time is
  // read from the coarse clock, which costs a few nanoseconds where the
  // precise one costs tens.
  void ReportWhenDue() {
    if (CoarseNow() < nextReport) return;
    Report();
    nextReport = CoarseNow() + control.progressInterval;
  }

  // A trial count the engines report, for progress in trials.
  void NoteTrials(int64_t trials) {
    // Looked at first: every thread's pieces come here, and a store each
    // time would pass the cache line from core to core.
    if (trials > 0 && run.trials == 0 &&
        reportedTrials.load(std::memory_order_relaxed) != trials)
      reportedTrials.store(trials, std::memory_order_relaxed);
  }

  bool Stopped() const {
    return stopped.load(std::memory_order_relaxed) || Cancelled();
  }

  // Until the units `unit` builds on have finished; false when the run
  // stops first. Every unit below it was taken before it and is finished by
  // the thread that took it, unless the run stops.
  bool WaitForEarlierPhases(int64_t unit) {
    if (!run.unitsBefore) return true;
    const int64_t needed = run.unitsBefore(unit);
    if (finishedPrefix.load() >= needed) return true;
    std::unique_lock<std::mutex> lock(mutex);
    phaseWaiters.fetch_add(1);
    // Timed: a cancel flag set from outside comes without a notice.
    while (!(finishedPrefix.load() >= needed || Stopped()))
      phaseDone.wait_for(lock, std::chrono::milliseconds(10));
    phaseWaiters.fetch_sub(1);
    return !Stopped();
  }

  // Units finish in any order, so a count of them says nothing of which:
  // each is marked, and the length of the prefix of marked units is moved
  // on by whichever thread finds it can be. True when this thread moved it.
  // Sequentially consistent throughout: a unit marked after another thread
  // found it unmarked sees that thread's move and moves on itself.
  bool MarkFinished(int64_t unit) {
    finished[unit].store(true);
    bool moved = false;
    int64_t prefix = finishedPrefix.load();
    while (prefix < run.units && finished[prefix].load()) {
      if (finishedPrefix.compare_exchange_weak(prefix, prefix + 1)) {
        ++prefix;
        moved = true;
      }
    }
    return moved;
  }

  // After every worker has ended: the outcome.
  void Finish() {
    if (failure) std::rethrow_exception(failure);
    if (Cancelled()) throw RunCancelled();
    Report();
    // A cancel in the last report still counts: the caller asked for it.
    if (Cancelled()) throw RunCancelled();
  }

  // Tells the workers to stop after their current unit.
  void Stop() {
    stopped.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    phaseDone.notify_all();
  }

 private:
  std::unique_ptr<UnitWorker> MakeWorker(UnitPieces& watch) {
    std::unique_ptr<UnitWorker> worker = run.makeWorker();
    worker->WatchStop([this] { return Stopped(); });
    worker->WatchPieces(&watch);
    return worker;
  }

  bool Cancelled() const {
    return cancelled.load(std::memory_order_relaxed) ||
           (control.cancel != nullptr &&
            control.cancel->load(std::memory_order_relaxed));
  }

  void Fail(std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = error;
    }
    Stop();
  }

  // On the calling thread only.
  void Report() {
    if (!control.progress) return;
    const int64_t units = done.load(std::memory_order_acquire);
    double underWay = 0.0;
    for (const std::unique_ptr<UnitPieces>& watch : pieces) underWay += watch->Share();
    const double elapsed =
        std::chrono::duration<double>(Clock::now() - start).count();
    RunProgress progress;
    progress.pairs = run.pairs;
    progress.pairsDone =
        run.units > 0 ? static_cast<int64_t>(static_cast<__int128>(units) * run.pairs / run.units)
                      : run.pairs;
    // Units finish while the shares are read, and a finished unit's share
    // goes before its count comes: the share reported never goes back.
    double share = 1.0;
    if (units < run.units)
      share = std::min((static_cast<double>(units) + underWay) / static_cast<double>(run.units),
                       1.0);
    shareReported = std::max(shareReported, share);
    progress.shareDone = shareReported;
    progress.secondsSoFar = elapsed;
    progress.secondsLeft =
        progress.shareDone > 0.0 ? elapsed * (1.0 - progress.shareDone) / progress.shareDone
                                 : -1.0;
    if (run.pairs == 1) {
      progress.trials =
          run.trials > 0 ? run.trials : reportedTrials.load(std::memory_order_relaxed);
      progress.trialsDone = units >= run.units
                                ? progress.trials
                                : std::min(static_cast<int64_t>(progress.shareDone *
                                                                static_cast<double>(progress.trials)),
                                           std::max<int64_t>(progress.trials - 1, 0));
    }
    if (!control.progress(progress)) {
      cancelled.store(true, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex);
      phaseDone.notify_all();
    }
  }

  const UnitRun& run;
  const RunControl& control;
  const Clock::time_point start;
  // One per thread, made before any thread starts.
  std::vector<std::unique_ptr<UnitPieces>> pieces;
  std::atomic<int64_t> reportedTrials{0};
  double shareReported = 0.0;  // calling thread only, as is nextReport
  std::chrono::nanoseconds nextReport;
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> done{0};
  // For runs in phases: which units have finished, and how many from the
  // first on have.
  std::unique_ptr<std::atomic<bool>[]> finished;
  std::atomic<int64_t> finishedPrefix{0};
  std::atomic<bool> stopped{false};    // by a failure or the calling thread leaving
  std::atomic<bool> cancelled{false};  // by the progress callback
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable phaseDone;  // a unit finished, for WaitForEarlierPhases
  std::atomic<int32_t> phaseWaiters{0};
  int32_t finishedThreads = 0;  // guarded by mutex
  std::exception_ptr failure;   // guarded by mutex until the threads end
};

// Joins every thread it holds when it goes, also when the calling thread
// leaves by an exception: no thread outlives the run.
class ThreadGroup {
 public:
  explicit ThreadGroup(UnitRunState& shared) : shared(shared) {}
  ~ThreadGroup() {
    shared.Stop();
    JoinAll();
  }
  void Start() {
    const auto thread = static_cast<int32_t>(threads.size());
    threads.emplace_back([this, thread] { shared.Work(thread); });
  }
  void JoinAll() {
    for (std::thread& thread : threads)
      if (thread.joinable()) thread.join();
  }

 private:
  UnitRunState& shared;
  std::vector<std::thread> threads;
};

bool UnitPieces::Continue(const PieceProgress& progress) {
  share.store(progress.Share(), std::memory_order_relaxed);
  state.NoteTrials(progress.trials);
  if (alone) state.ReportWhenDue();
  return !state.Stopped();
}

}  // namespace

int32_t ThreadsFor(int32_t requested, int64_t units) {
  // Threads beyond the cores this process may run on only take turns on
  // them, each with its own engine and buffers, and results never depend on
  // the count: a larger request gets the usable cores.
  const int64_t cores = UsableCores();
  int64_t threads = requested > 0 ? std::min<int64_t>(requested, cores) : cores;
  threads = std::min<int64_t>({threads, MaxRunThreads, std::max<int64_t>(units, 1)});
  return static_cast<int32_t>(std::max<int64_t>(threads, 1));
}

void RunUnits(const UnitRun& run, const RunControl& control) {
  const int32_t threads = ThreadsFor(control.threads, run.units);
  UnitRunState shared(run, control, threads);
  if (threads == 1) {
    shared.WorkAlone();
    shared.Finish();
    return;
  }
  {
    ThreadGroup group(shared);
    int32_t started = 0;
    try {
      for (; started < threads; ++started) group.Start();
    } catch (...) {
      // Too few threads could be had: those running stop and are joined by
      // the group, and the run fails as an allocation failure would.
      shared.Stop();
      shared.Watch(started);
      throw;
    }
    shared.Watch(threads);
    group.JoinAll();
  }
  shared.Finish();
}
