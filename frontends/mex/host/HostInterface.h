#pragma once

// The host's external interface, as the host layer and the gateways see it.
// The same gateway code builds for Octave and MATLAB (their own <mex.h>) and
// for the stand-in host the tests link (CORRELOGRAM_STANDIN_HOST).

#if defined(CORRELOGRAM_STANDIN_HOST)
#include "frontends/standin/StandinHost.h"
#else
#include <mex.h>
#endif
