#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostInterrupts.h"
#include "runner/RunControl.h"

// Runs a many-pairs computation, turning what the runner throws into host
// errors a script can catch: threads the system would not start. A run
// interrupted with Ctrl-C ends with the host's own interrupt
// (HostInterrupts); allocation failures stay what they are.
template <typename Run>
void RunReportingErrors(const char* function, const HostInterrupts& interrupts, Run&& run) {
  try {
    run();
  } catch (const std::system_error& error) {
    throw HostArgumentError("correlograms:threads",
                            std::string("could not start the threads of ") + function + " (" +
                                error.what() + "); pass Threads = 1 to run on the calling "
                                "thread alone.");
  } catch (const RunCancelled&) {
    interrupts.RethrowInterrupt();
    throw HostArgumentError("correlograms:cancelled", std::string(function) + " was cancelled.");
  }
}
