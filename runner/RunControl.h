#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>

// How far a many-pairs run has come.
struct RunProgress {
  // The share of the run's work done, counted in pairs: the pairs done where
  // pairs are computed one by one, their equivalent where many advance
  // together (trial block by trial block).
  int64_t pairsDone;
  int64_t pairs;
  double secondsSoFar;
  // Estimated from the pace so far; negative while nothing is done yet.
  double secondsLeft;
  // The share of the run's work done, 0 ... 1, counting the pieces of pairs
  // under way too (their trials, and pieces of long trials), so that a run
  // of one or a few pairs advances before its first pair is done.
  double shareDone = 0.0;
  // In a run of one pair, its trials and those done by shareDone; 0 and 0
  // otherwise.
  int64_t trialsDone = 0;
  int64_t trials = 0;
};

// How a many-pairs run uses the machine and talks to its caller.
struct RunControl {
  // 0: every core the process may run on; 1: the calling thread alone (for
  // callers inside a worker pool of their own); n: n threads, or the usable
  // cores when there are fewer.
  int32_t threads = 0;
  // Called on the calling thread only, about every progressInterval while
  // the run lasts and once more when all work is done. Returning false
  // cancels the run. It may take its time (a host may print, Python may
  // check for Ctrl-C): the other threads keep computing meanwhile.
  std::function<bool(const RunProgress&)> progress;
  std::chrono::milliseconds progressInterval{100};
  // Set from any thread to cancel; read between units of work and between
  // the engines' pieces of a unit.
  const std::atomic<bool>* cancel = nullptr;
};

// What a cancelled run throws, once every thread it started has ended. The
// results are then incomplete and must be discarded.
class RunCancelled : public std::runtime_error {
 public:
  RunCancelled() : std::runtime_error("the run was cancelled") {}
};

// The most threads a run starts, whatever is asked: far more than any core
// count, and few enough that starting them cannot exhaust the system.
constexpr int32_t MaxRunThreads = 1024;
