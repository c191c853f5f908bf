#pragma once

#include <new>
#include <stdexcept>

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/HostInterface.h"

// Runs a gateway so that, of the exceptions the plug-in itself can raise,
// only std::bad_alloc (std::bad_array_new_length included) leaves the entry
// point: Octave turns that into an ordinary error but aborts the session on
// other standard exceptions. The standard library's logic errors, such as
// std::length_error for a size out of reach, are reported to the host as the
// allocation failure they amount to. The host's own errors, raised from its
// routines, unwind through unchanged.
//
// A HostArgumentError is raised as the host error it describes only here,
// once everything the gateway owned has been released on the way out: a host
// may leave a plug-in by a jump that runs no destructors.
template <typename Gateway>
void RunGateway(Gateway&& gateway) {
  try {
    gateway();
  } catch (const HostArgumentError& error) {
    mexErrMsgIdAndTxt(error.Identifier(), "%s", error.what());
  } catch (const std::logic_error&) {
    throw std::bad_alloc();
  }
}
