#pragma once

#include <exception>

#include "engines/base/PieceWatch.h"

// Ctrl-C during a long computation. Octave notes a signal in a flag and
// deals with it at its next check, which would come only after the call.
// Poll(), called on the calling thread while the runner computes, or by an
// engine computing on the calling thread between its pieces of work (as a
// PieceWatch), makes that check: an interrupt comes out as Octave's own
// exception, which is kept while the computation stops (a run cancelled and
// every thread joined), then rethrown by RethrowInterrupt, so Ctrl-C ends the
// call as it ends any other Octave command, and no result is stored. Any
// other pending signal is handled as Octave handles it.
//
// Only in the Octave plug-ins (CORRELOGRAM_HOST_OCTAVE); elsewhere Poll()
// never reports an interrupt.
class HostInterrupts final : public PieceWatch {
 public:
  // True once an interrupt is pending: the computation should stop.
  bool Poll();
  bool Continue(const PieceProgress&) override { return !Poll(); }
  // After the computation: the interrupt that stopped it, if any, as the
  // host's own.
  void RethrowInterrupt() const;

 private:
  std::exception_ptr interrupt;
};
