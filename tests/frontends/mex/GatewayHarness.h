#pragma once

// Calling a gateway through the stand-in host the way a host calls a
// plug-in, and reading back what it printed and stored.

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "frontends/standin/StandinArguments.h"
#include "frontends/standin/StandinHost.h"

using Gateway = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
using Arguments = std::vector<standin::Array>;

template <typename... Built>
Arguments MakeArguments(Built&&... arrays) {
  Arguments arguments;
  (arguments.push_back(std::forward<Built>(arrays)), ...);
  return arguments;
}

struct GatewayCall {
  std::string printed;
  standin::Array result;  // what the gateway stored in the first result slot
};

// Calls with the host's single result slot (there is one even when no result
// is asked for). A host error from a routine propagates to the caller.
GatewayCall CallGateway(Gateway gateway, const Arguments& arguments,
                        int resultsAsked = 1);

// Compares a result with `rows` x `columns` expected values given row by row;
// NaN matches NaN, every other value must be equal exactly.
void ExpectMatrix(const mxArray* result, std::size_t rows, std::size_t columns,
                  const std::vector<double>& rowByRow);

// Two results of the same shape whose elements are identical to the bit.
void ExpectIdenticalResults(const mxArray* actual, const mxArray* expected);

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
