/*
 * Adds the host's result matrices to a memory estimate, and turns a refusal by the budget check
 * into a host argument error that names the argument as the gateway's user knows it.
 */
#include "frontends/mex/host/HostMemory.h"

#include "frontends/mex/host/HostArgumentError.h"

void AddHostResults(MemoryEstimate& estimate, uint64_t arrays, int64_t pairs, int64_t bins) {
  AddResultArrays(estimate, "the results", arrays, pairs, bins, sizeof(double),
                  MemoryPhase::Call);
  AddResultArrays(estimate, "the host's copy of the results", arrays, pairs, bins,
                  sizeof(double), MemoryPhase::Finish);
}

void RequireHostMemoryFor(const MemoryEstimate& estimate, const MemoryArgumentNames& names) {
  try {
    RequireMemoryFor(estimate);
  } catch (const MemoryRefused& refused) {
    // Starts at the samples, so the pointer is valid even for a cause the switch does not list.
    const std::string* name = &names.samples;
    switch (refused.Cause()) {
      case MemoryCause::Samples: name = &names.samples; break;
      case MemoryCause::Window: name = &names.window; break;
      case MemoryCause::TrialLength: name = &names.trialLength; break;
      case MemoryCause::Pairs: name = &names.pairs; break;
      case MemoryCause::Surrogates: name = &names.surrogates; break;
    }
    throw HostArgumentError(OutOfMemory, refused.MessageNaming(*name) + ".");
  }
}
