#pragma once

#include <atomic>
#include <chrono>

#include "engines/base/PieceWatch.h"
#include "runner/RunControl.h"

// A watch for engine work the calling thread does on its own after the
// run's threads have ended (a pair's last, short trial): between the
// engine's pieces it reads the run's cancel flag and, about every
// progressInterval, gives the progress callback the run's progress as it
// stood, so that a host's Ctrl-C, checked there, stops the engine too.
// Stopped() tells whether either said stop.
class CallingThreadWatch final : public PieceWatch {
 public:
  CallingThreadWatch(const RunControl& control, const RunProgress& progress)
      : control(control), progress(progress), last(Clock::now()) {}

  bool Continue(const PieceProgress& /*progress*/) override {
    if (control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed))
      stopped = true;
    if (!stopped && control.progress && Clock::now() - last >= control.progressInterval) {
      last = Clock::now();
      if (!control.progress(progress)) stopped = true;
    }
    return !stopped;
  }
  bool Stopped() const { return stopped; }

 private:
  using Clock = std::chrono::steady_clock;

  const RunControl& control;
  const RunProgress progress;
  Clock::time_point last;
  bool stopped = false;
};
