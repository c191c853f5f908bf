#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engines/base/PieceWatch.h"
#include "runner/RunControl.h"

// Runs units 0 ... count-1 of independent work on the threads `control`
// asks for. Each thread makes one worker (its own engine and scratch) and
// takes the next unit from a shared counter until none is left, so the
// order in which units run varies while what each computes does not.
class UnitWorker {
 public:
  virtual ~UnitWorker() = default;
  virtual void Run(int64_t unit) = 0;

  // Set by the run for each worker it makes.
  void WatchStop(std::function<bool()> query) { stopQuery = std::move(query); }
  void WatchPieces(PieceWatch* watch) { pieceWatch = watch; }

 protected:
  // True once the run is stopping (a failure or a cancel). Units taken then
  // may be left undone, so a unit waiting for another one gives up.
  bool RunStopping() const { return stopQuery && stopQuery(); }
  // For the engines a unit runs (their WatchPieces): stops the unit between
  // its pieces once the run is stopping, and counts them in the run's
  // progress. A unit whose engine was stopped is left undone.
  PieceWatch* Pieces() const { return pieceWatch; }

 private:
  std::function<bool()> stopQuery;
  PieceWatch* pieceWatch = nullptr;
};

struct UnitRun {
  int64_t units;
  // Pairs the units make, for progress in pairs: the share of units done
  // counted in pairs.
  int64_t pairs;
  std::function<std::unique_ptr<UnitWorker>()> makeWorker;
  // Empty, or how many units must have finished before `unit` may start:
  // units 0 ... unitsBefore(unit) - 1, for work in phases that build on each
  // other. Never more than `unit`. A stopping run leaves the units then
  // waiting undone.
  std::function<int64_t(int64_t unit)> unitsBefore;
  // For progress in trials in a run of one pair: its trials, or 0 to take
  // the count the engines report between their pieces.
  int64_t trials = 0;
};

// Threads a run of `units` units starts for `requested` (RunControl::threads):
// never more than there are units or usable cores (UsableCores), at least 1.
int32_t ThreadsFor(int32_t requested, int64_t units);
// For ThreadsFor before the work is cut: as many units as threads want.
constexpr int64_t UnlimitedUnits = INT64_MAX;

// Every thread started has ended when this returns or throws. The first
// exception a worker throws stops the others and is rethrown here; a
// cancelled run throws RunCancelled.
void RunUnits(const UnitRun& run, const RunControl& control);
