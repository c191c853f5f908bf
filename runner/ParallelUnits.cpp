#include "runner/ParallelUnits.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "runner/UsableCores.h"

namespace {

using Clock = std::chrono::steady_clock;

// State the calling thread and the workers share for one run.
class UnitRunState {
 public:
  UnitRunState(const UnitRun& run, const RunControl& control)
      : run(run), control(control), start(Clock::now()) {
    if (run.unitsBefore && run.units > 0) {
      finished.reset(new std::atomic<bool>[static_cast<size_t>(run.units)]);
      for (int64_t u = 0; u < run.units; ++u) finished[u].store(false, std::memory_order_relaxed);
    }
  }

  // Takes and runs units until none is left or the run stops.
  void Work() {
    try {
      std::unique_ptr<UnitWorker> worker = MakeWorker();
      while (!Stopped()) {
        const int64_t unit = next.fetch_add(1, std::memory_order_relaxed);
        if (unit >= run.units) break;
        if (!WaitForEarlierPhases(unit)) break;
        worker->Run(unit);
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

  // The calling thread as the only worker: progress between units.
  void WorkAlone() {
    std::unique_ptr<UnitWorker> worker = MakeWorker();
    Clock::time_point nextReport = Clock::now() + control.progressInterval;
    for (int64_t unit = 0; unit < run.units && !Stopped(); ++unit) {
      worker->Run(unit);
      done.fetch_add(1, std::memory_order_relaxed);
      if (Clock::now() >= nextReport) {
        Report();
        nextReport = Clock::now() + control.progressInterval;
      }
    }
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
  std::unique_ptr<UnitWorker> MakeWorker() {
    std::unique_ptr<UnitWorker> worker = run.makeWorker();
    worker->WatchStop([this] { return Stopped(); });
    return worker;
  }

  bool Cancelled() const {
    return cancelled.load(std::memory_order_relaxed) ||
           (control.cancel != nullptr &&
            control.cancel->load(std::memory_order_relaxed));
  }
  bool Stopped() const {
    return stopped.load(std::memory_order_relaxed) || Cancelled();
  }

  void Fail(std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = error;
    }
    Stop();
  }

  void Report() {
    if (!control.progress) return;
    const int64_t units = done.load(std::memory_order_acquire);
    const double elapsed =
        std::chrono::duration<double>(Clock::now() - start).count();
    RunProgress progress;
    progress.pairs = run.pairs;
    progress.pairsDone =
        run.units > 0 ? static_cast<int64_t>(static_cast<__int128>(units) * run.pairs / run.units)
                      : run.pairs;
    progress.secondsSoFar = elapsed;
    progress.secondsLeft =
        units > 0 ? elapsed * static_cast<double>(run.units - units) /
                        static_cast<double>(units)
                  : -1.0;
    if (!control.progress(progress)) {
      cancelled.store(true, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex);
      phaseDone.notify_all();
    }
  }

  const UnitRun& run;
  const RunControl& control;
  const Clock::time_point start;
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
  void Start() { threads.emplace_back([this] { shared.Work(); }); }
  void JoinAll() {
    for (std::thread& thread : threads)
      if (thread.joinable()) thread.join();
  }

 private:
  UnitRunState& shared;
  std::vector<std::thread> threads;
};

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
  UnitRunState shared(run, control);
  const int32_t threads = ThreadsFor(control.threads, run.units);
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
