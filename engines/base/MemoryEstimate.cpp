/*
 * Adds up what a call would hold in memory and refuses it by exception when that exceeds the
 * current budget. An estimate collects pieces tagged with a cause and a phase; RequireMemoryFor
 * compares their peak with the budget and throws MemoryRefused, whose text is built from the same
 * pieces. The peak, the blamed cause and the breakdown all choose their pieces through PeakPhase,
 * so they describe the same moment of the call.
 */
#include "engines/base/MemoryEstimate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr uint64_t Largest = std::numeric_limits<uint64_t>::max();
// As EnsureMemoryFor: below this a call cannot endanger the session.
constexpr uint64_t CheckedFrom = uint64_t{64} << 20;

const char* CauseWord(MemoryCause cause) {
  switch (cause) {
    case MemoryCause::Samples: return "the samples";
    case MemoryCause::Window: return "the window";
    case MemoryCause::TrialLength: return "the trial length";
    case MemoryCause::Pairs: return "the pairs";
    case MemoryCause::Surrogates: return "the surrogates";
  }
  return "the arguments";
}

}  // namespace

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  // Dividing tests for overflow before the product can wrap; a zero a is excluded because it would
  // be the divisor.
  if (a != 0 && b > Largest / a) return Largest;
  return a * b;
}

uint64_t SaturatingSum(uint64_t a, uint64_t b) { return a > Largest - b ? Largest : a + b; }

std::string ByteText(uint64_t bytes) {
  char text[48];
  // Exactly 10 GiB prints as "10.0 GiB", one byte less as "10240.0 MiB".
  if (bytes >= (uint64_t{10} << 30))
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
  else
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
  return text;
}

void AddResultArrays(MemoryEstimate& estimate, const char* what, uint64_t arrays,
                     int64_t pairs, int64_t bins, uint64_t valueBytes, MemoryPhase phase) {
  // A negative count would turn huge in the unsigned casts below, so such a call adds no piece.
  if (pairs <= 0 || bins <= 0) return;
  const uint64_t values = SaturatingProduct(static_cast<uint64_t>(pairs),
                                            static_cast<uint64_t>(bins));
  // Equal factors blame the window; 10 pairs of 2001 bins do too, 5000 pairs of 2001 bins blame
  // the pairs.
  estimate.Add(what, SaturatingProduct(SaturatingProduct(values, valueBytes), arrays),
               bins >= pairs ? MemoryCause::Window : MemoryCause::Pairs, phase);
}

void AddSampleCopies(MemoryEstimate& estimate, const char* what, uint64_t samples,
                     uint64_t sampleBytes, MemoryPhase phase) {
  estimate.Add(what, SaturatingProduct(samples, sampleBytes), MemoryCause::Samples, phase);
}

void MemoryEstimate::Add(std::string what, uint64_t bytes, MemoryCause cause,
                         MemoryPhase phase) {
  if (bytes == 0) return;
  // Pieces merge only when label, cause and phase all match; merging across phases would count
  // bytes at the wrong moment and distort the peak.
  for (MemoryPiece& piece : pieces)
    if (piece.what == what && piece.cause == cause && piece.phase == phase) {
      piece.bytes = SaturatingSum(piece.bytes, bytes);
      return;
    }
  pieces.push_back({std::move(what), bytes, cause, phase});
}

void MemoryEstimate::Add(const MemoryEstimate& other) {
  for (const MemoryPiece& piece : other.pieces)
    Add(piece.what, piece.bytes, piece.cause, piece.phase);
}

MemoryPhase MemoryEstimate::PeakPhase() const {
  uint64_t run = 0, finish = 0;
  for (const MemoryPiece& piece : pieces) {
    if (piece.phase == MemoryPhase::Run) run = SaturatingSum(run, piece.bytes);
    if (piece.phase == MemoryPhase::Finish) finish = SaturatingSum(finish, piece.bytes);
  }
  // A tie, or an estimate with Call pieces only, gives Run.
  return finish > run ? MemoryPhase::Finish : MemoryPhase::Run;
}

uint64_t MemoryEstimate::PeakBytes() const {
  const MemoryPhase peak = PeakPhase();
  uint64_t bytes = 0;
  for (const MemoryPiece& piece : pieces)
    if (piece.phase == MemoryPhase::Call || piece.phase == peak)
      bytes = SaturatingSum(bytes, piece.bytes);
  return bytes;
}

MemoryCause MemoryEstimate::LargestCause() const {
  const MemoryPhase peak = PeakPhase();
  // The array is indexed by the enumerator's value, so Surrogates has to stay the last cause.
  constexpr int Causes = static_cast<int>(MemoryCause::Surrogates) + 1;
  uint64_t byCause[Causes] = {};
  for (const MemoryPiece& piece : pieces)
    if (piece.phase == MemoryPhase::Call || piece.phase == peak) {
      uint64_t& sum = byCause[static_cast<int>(piece.cause)];
      sum = SaturatingSum(sum, piece.bytes);
    }
  // On equal sums the first maximum wins, so the cause declared earlier is named; an empty
  // estimate yields Samples.
  return static_cast<MemoryCause>(std::max_element(byCause, byCause + Causes) - byCause);
}

std::string MemoryEstimate::Breakdown() const {
  const MemoryPhase peak = PeakPhase();
  const uint64_t total = PeakBytes();
  std::vector<const MemoryPiece*> shown;
  for (const MemoryPiece& piece : pieces)
    if ((piece.phase == MemoryPhase::Call || piece.phase == peak) &&
        piece.bytes >= total / 100)
      shown.push_back(&piece);
  // Stable, so pieces of equal size keep the order in which they were added.
  std::stable_sort(shown.begin(), shown.end(), [](const MemoryPiece* a, const MemoryPiece* b) {
    return a->bytes > b->bytes;
  });
  std::string text;
  for (const MemoryPiece* piece : shown) {
    if (!text.empty()) text += ", ";
    text += piece->what + " " + ByteText(piece->bytes);
  }
  return text;
}

MemoryRefused::MemoryRefused(const MemoryEstimate& estimate, const MemoryBudget& budget)
    : cause(estimate.LargestCause()) {
  details = "the call would hold " + ByteText(estimate.PeakBytes()) + " at its peak (" +
            estimate.Breakdown() + "), more than the " + ByteText(budget.budget) +
            " it may take (three quarters of the " + ByteText(budget.available) +
            " available" + (budget.fromEnvironment ? " by CORRELOGRAM_AVAILABLE_MEMORY" : "") +
            ")";
  // MessageNaming reads details, which therefore has to be complete before this call.
  message = MessageNaming(CauseWord(cause));
}

std::string MemoryRefused::MessageNaming(const std::string& argument) const {
  return "out of memory for " + argument + ": " + details;
}

void RequireMemoryFor(const MemoryEstimate& estimate) {
  const uint64_t peak = estimate.PeakBytes();
  if (peak < CheckedFrom && std::getenv("CORRELOGRAM_AVAILABLE_MEMORY") == nullptr) return;
  const MemoryBudget budget = CurrentMemoryBudget();
  // With 16 GiB available the budget is 12 GiB: a peak of exactly 12 GiB passes, one byte more
  // throws.
  if (!budget.Allows(peak)) throw MemoryRefused(estimate, budget);
}
