#pragma once

#include <cstdint>
#include <functional>

#include "runner/EngineRefusal.h"
#include "runner/ParallelUnits.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/ScaledPairs.h"

// A thread's worker for runs whose every unit takes the thread's own scaled
// engine of the run's sizes and a way to see the run stopping:
// job.Run(engine, unit, stopping). The engine (ScaledCorrelogram, or
// ScaledCorrelogramDouble in double precision) is made on the path the run
// was sized for, so that its records and prepared trials have the plan's
// lengths.
template <class Job, class Engine = ScaledCorrelogram>
class ScaledEngineWorker : public UnitWorker {
 public:
  ScaledEngineWorker(const ScaledPairsParameters& parameters, SimdPath path, Job& job)
      : job(job),
        engine(parameters.segmentSize, parameters.window, parameters.trialLength, refused,
               path) {
    RequireAccepted(refused);
  }
  void Run(int64_t unit) override { job.Run(engine, unit, stopping); }

 private:
  Job& job;
  int32_t refused = 0;
  Engine engine;
  const std::function<bool()> stopping = [this] { return RunStopping(); };
};
