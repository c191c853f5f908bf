#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "engines/base/MemoryBudget.h"

// What a call will hold at its peak, piece by piece, so that a call the
// machine cannot back is refused before it allocates anything, with a
// message that says what makes it large. Every front end builds the
// estimate of a call from the same functions (runner/CallMemory.h) and adds
// what only it holds (its result arrays, its conversions of the samples).

// The argument whose size a piece grows with; the front ends name it in
// their own terms ("CorrelationWindow", "window").
enum class MemoryCause { Samples, Window, TrialLength, Pairs, Surrogates };

// When a piece is held. The peak is what the whole call holds plus the
// larger of the other two: the engines and their scratch are gone before
// the front end makes its own arrays from the results.
enum class MemoryPhase {
  Call,    // from before the computation to the end: the results
  Run,     // while the engines compute: engines, scratch, converted samples
  Finish,  // after it: arrays a front end makes from the results
};

struct MemoryPiece {
  std::string what;  // "results", "the engines' scratch", ...
  uint64_t bytes;
  MemoryCause cause;
  MemoryPhase phase;
};

class MemoryEstimate {
 public:
  void Add(std::string what, uint64_t bytes, MemoryCause cause,
           MemoryPhase phase = MemoryPhase::Run);
  void Add(const MemoryEstimate& other);

  // Call + max(Run, Finish), saturating at UINT64_MAX.
  uint64_t PeakBytes() const;
  // The cause with the most bytes among the pieces counted at the peak.
  MemoryCause LargestCause() const;
  // "results 7.5 GiB, lags 7.5 GiB, the engines 11.2 GiB": the pieces of
  // the peak, largest first, those below a hundredth of it left out.
  std::string Breakdown() const;
  const std::vector<MemoryPiece>& Pieces() const { return pieces; }

 private:
  // The phase (Run or Finish) counted at the peak besides Call.
  MemoryPhase PeakPhase() const;
  std::vector<MemoryPiece> pieces;
};

// `arrays` arrays of pairs x bins values of `valueBytes` bytes each; their
// cause is the window or the pairs, whichever is the larger factor.
void AddResultArrays(MemoryEstimate& estimate, const char* what, uint64_t arrays,
                     int64_t pairs, int64_t bins, uint64_t valueBytes, MemoryPhase phase);
// Copies of `samples` samples of `sampleBytes` bytes each.
void AddSampleCopies(MemoryEstimate& estimate, const char* what, uint64_t samples,
                     uint64_t sampleBytes, MemoryPhase phase = MemoryPhase::Run);

// a * b and a + b, saturating at UINT64_MAX: estimates of absurd requests
// must come out absurdly large, never wrap to small.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);
uint64_t SaturatingSum(uint64_t a, uint64_t b);

// "74.5 GiB", "3051.6 MiB": below 10 GiB to a tenth of a MiB.
std::string ByteText(uint64_t bytes);

// Thrown before a call allocates when its estimate exceeds the budget. A
// std::bad_alloc, so that whatever does not know it still reports an
// allocation failure (Python: MemoryError with this message).
class MemoryRefused : public std::bad_alloc {
 public:
  MemoryRefused(const MemoryEstimate& estimate, const MemoryBudget& budget);
  const char* what() const noexcept override { return message.c_str(); }
  MemoryCause Cause() const { return cause; }
  // "out of memory for <argument>: the call would hold 22.4 GiB at its
  // peak (the results ..., ...), more than the 11.2 GiB it may take (three
  // quarters of the 15.0 GiB available)". `argument` is the caller's name
  // for Cause(), e.g. "CorrelationWindow = 1000000000".
  std::string MessageNaming(const std::string& argument) const;

 private:
  MemoryCause cause;
  std::string details;  // from "the call would hold" on
  std::string message;
};

// Throws MemoryRefused when the estimate's peak exceeds the budget of now.
// Small peaks (below 64 MiB) are let through without reading the system's
// figures, unless CORRELOGRAM_AVAILABLE_MEMORY sets them.
void RequireMemoryFor(const MemoryEstimate& estimate);
