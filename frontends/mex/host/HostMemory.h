#pragma once

#include <cstdint>
#include <string>

#include "engines/base/MemoryEstimate.h"

// The memory check of every gateway, in the host's terms.

inline constexpr char OutOfMemory[] = "correlograms:outOfMemory";

// A result of `arrays` host matrices of pairs x bins doubles: held from the
// moment they are made to the end of the call (Call), and once more while
// the host copies each into a value of its own on the way out (Finish),
// when the engines are gone.
void AddHostResults(MemoryEstimate& estimate, uint64_t arrays, int64_t pairs, int64_t bins);

// How a gateway names the arguments a call's size grows with, e.g.
// "CorrelationWindow = 1000000000".
struct MemoryArgumentNames {
  std::string samples;
  std::string window;
  std::string trialLength;
  std::string pairs;
  std::string surrogates;  // significance runs only
};

// Throws a HostArgumentError with the identifier OutOfMemory, naming the
// argument that makes the call large, when the estimate's peak exceeds the
// memory budget (RequireMemoryFor).
void RequireHostMemoryFor(const MemoryEstimate& estimate, const MemoryArgumentNames& names);
