#pragma once

// Turns a fuzzer's input into an argument list for the stand-in host: any
// count from 0 to 8, each argument of any class, shape and content, with
// parameters drawn mostly from the boundaries the gateways must get right.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <vector>

#include "frontends/standin/StandinArguments.h"

// What a gateway reads at a position, which decides what is likely there.
enum class ArgumentRole {
  Parameter,  // an integer parameter (segment size, window, trial length)
  Flag,       // the mode flag
  Mode,       // the mode flag of the many-pairs gateways: mostly 0 ... 3
  Samples,    // a signal
  Signals,    // a recording: a matrix of signals, one channel per row
  Pairs,      // a P x 2 matrix of channel numbers of the last recording
  Threads,    // a thread count
  Unread,     // past the gateway's count: anything
};

// No argument holds more than this many elements, so that a case explores
// the code rather than the memory and stays fast on every path: a signal of
// 256 samples still spans many trials, ragged ends and full ones, for the
// trial lengths drawn most (1 to 80), and the work of a case, which grows
// with the square of the signal length, stays around a millisecond.
inline constexpr std::size_t MaxElements = 256;

// A recording has at most this many channels (and MaxElements samples in
// all), a Pairs argument at most this many rows: a case computes a few dozen
// pairs at most, and every pair once more through the single-pair gateway.
inline constexpr std::size_t MaxChannels = 16;
inline constexpr std::size_t MaxPairRows = 16;

// `roles` gives the role of each position the gateway reads; the count drawn
// is the gateway's own most of the time.
std::vector<standin::Array> DecodeArguments(FuzzedDataProvider& input,
                                            const std::vector<ArgumentRole>& roles);
