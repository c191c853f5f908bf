/*
 * Keeps the first interrupt it meets and never clears it, so every later poll answers true.
 */
#include "frontends/mex/host/HostInterrupts.h"

#if defined(CORRELOGRAM_HOST_OCTAVE)
#include <octave/oct.h>
#include <octave/quit.h>
#endif

bool HostInterrupts::Poll() {
  if (interrupt) return true;
#if defined(CORRELOGRAM_HOST_OCTAVE)
  if (octave_signal_caught) {
    // Cleared before handling, so the next poll does not handle the same signal again.
    octave_signal_caught = 0;
    try {
      octave_handle_signal();
    } catch (...) {
      interrupt = std::current_exception();
      return true;
    }
  }
#endif
  return false;
}

void HostInterrupts::RethrowInterrupt() const {
  if (interrupt) std::rethrow_exception(interrupt);
}
