#pragma once

// Turns a fuzzer's input into an argument list for the stand-in host: any
// count from 0 to 8, each argument of any class, shape and content, with
// parameters drawn mostly from the boundaries the gateways must get right.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <vector>

#include "StandinArguments.h"

// What a gateway reads at a position, which decides what is likely there.
enum class ArgumentRole {
  Parameter,  // an integer parameter (segment size, window, trial length)
  Flag,       // the mode flag
  Samples,    // a signal
  Unread,     // past the gateway's count: anything
};

// No argument holds more than this many elements, so that a case explores
// the code rather than the memory and stays fast on every path: a signal of
// 256 samples still spans many trials, ragged ends and full ones, for the
// trial lengths drawn most (1 to 80), and the work of a case, which grows
// with the square of the signal length, stays around a millisecond.
inline constexpr std::size_t MaxElements = 256;

// `roles` gives the role of each position the gateway reads; the count drawn
// is the gateway's own most of the time.
std::vector<standin::Array> DecodeArguments(FuzzedDataProvider& input,
                                            const std::vector<ArgumentRole>& roles);
