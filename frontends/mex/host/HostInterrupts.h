#pragma once

#include <exception>

// Ctrl-C during a long many-pairs run. Octave notes a signal in a flag and
// deals with it at its next check, which would come only after the call.
// Poll(), called on the calling thread while the runner computes, makes
// that check: an interrupt comes out as Octave's own exception, which is
// kept while the run is cancelled and every thread joined, then rethrown by
// RethrowInterrupt, so Ctrl-C ends the call as it ends any other Octave
// command. Any other pending signal is handled as Octave handles it.
//
// Only in the Octave plug-ins (CORRELOGRAM_HOST_OCTAVE); elsewhere Poll()
// never reports an interrupt.
class HostInterrupts {
 public:
  // True once an interrupt is pending: the run should stop.
  bool Poll();
  // After the run: the interrupt that stopped it, if any, as the host's own.
  void RethrowInterrupt() const;

 private:
  std::exception_ptr interrupt;
};
