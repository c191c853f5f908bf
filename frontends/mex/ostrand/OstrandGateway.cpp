/*
 * Computes the classic correlogram of one pair of signals and stores it as a single row of
 * doubles. Window and trial length are read first, so that memory can be estimated from them and
 * the element counts before the samples are converted. The engine then checks its parameters again
 * and computes. A wrong argument count, refused samples or refused parameters end the call early
 * with no result stored, so the steps after each check can rely on it.
 */
#include "frontends/mex/ostrand/OstrandGateway.h"

#include <cstdint>
#include <string>

#include "engines/classic/ClassicCorrelogram.h"
#include "frontends/mex/host/GatewaySupport.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/HostInterrupts.h"
#include "frontends/mex/host/HostMemory.h"
#include "frontends/mex/host/SampleBuffer.h"
#include "runner/CallMemory.h"
#include "runner/ParameterProblem.h"

namespace {

// 0-based places in prhs. ArgumentCount must stay last: its value, 5, is the number of arguments
// HasArgumentCount is given.
enum Argument {
  InCorrelationWindow,
  InTrialLength,
  InSamplesA,
  InSamplesB,
  InNormalizeFlag,
  ArgumentCount
};

constexpr char Usage[] =
    "Parameter number missmatch! Ostrand expects 5 parameters! See below...\n"
    " \t\t1. CorrelationWindow\t- Integer Number; Scalar\t\t\t\t\t- The half size of the cross correlation window (eg. 80 for a cross correlation on the scale of -80..+80); use again the same units as the sampling of your time stamps\n"
    " \t\t2. TrialLength\t\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the trial in units of your time stamps\n"
    " \t\t3. SamplesA\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the first signal\n"
    " \t\t4. SamplesB\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the second signal\n"
    " \t\t5. NormalizeFlag\t\t- Integer Number; Scalar\t\t\t\t\t- Flag that decides how to normalize the correlogram: 0 -unnormalized, biased; 1 - normalized, biased; 2 - unnormalized, unbiased; 3 - normalized, unbiased\n"
    " \t\t";

}  // namespace

void OstrandGateway(int /*nlhs*/, mxArray* plhs[], int nrhs,
                    const mxArray* prhs[]) {
  mexPrintf("Entry in classic cross-correlogram-CC function...\n");
  if (!HasArgumentCount(nrhs, ArgumentCount, Usage)) return;

  const int32_t window = ReadIntegerArgument(prhs[InCorrelationWindow]);
  const int32_t trialLength = ReadIntegerArgument(prhs[InTrialLength]);
  // A call the engine accepts but the machine cannot back is refused before
  // anything is converted; a refused one, or one whose samples are refused,
  // goes on to its message. Every normalization flag is accepted.
  if (!ClassicParameterProblem(window, trialLength, 0) &&
      SampleArgumentAccepted(prhs[InSamplesA]) && SampleArgumentAccepted(prhs[InSamplesB])) {
    MemoryEstimate estimate = ClassicCallMemory(window, trialLength,
                                                SampleCountOf(prhs[InSamplesA]),
                                                SampleCountOf(prhs[InSamplesB]));
    // Widened before doubling, because 2 * window no longer fits int32_t from window = 2^30 on.
    AddHostResults(estimate, 1, 1, 2 * int64_t{window} + 1);
    RequireHostMemoryFor(estimate, {"SamplesA and SamplesB",
                                    "CorrelationWindow = " + std::to_string(window),
                                    "TrialLength = " + std::to_string(trialLength), "", ""});
  }
  SampleBuffer samplesA;
  SampleBuffer samplesB;
  // ReadSamplePair is given SamplesA's position only, so reordering the enum must fail to compile
  // rather than read the wrong argument.
  static_assert(InSamplesB == InSamplesA + 1, "SamplesB follows SamplesA");
  if (!ReadSamplePair(prhs, "Ostrand", InSamplesA, samplesA, samplesB)) return;
  // Read only now, so a call with refused samples returns before its flag is looked at.
  const int32_t normalizeMode = ReadIntegerArgument(prhs[InNormalizeFlag]);

  mexPrintf("Correlation window: %d\n", window);
  mexPrintf("Trial length: %d\n", trialLength);
  mexPrintf("Samples for the first signal: %d\n", samplesA.Count());
  mexPrintf("Samples for the second signal: %d\n", samplesB.Count());

  int32_t refused = 0;
  // The constructor reports through `refused`; a nonzero value has to end the call before Compute
  // is reached.
  ClassicCorrelogram engine(window, trialLength, refused);
  if (refused != 0) {
    mexPrintf("Erroneous parameters in the input... The cross-correlation "
              "computation cannot proceed.\nPlease check that the "
              "CorrelationWindow <= TrialLength\n");
    return;
  }
  // Ctrl-C is looked for between the engine's pieces of work; an
  // interrupted call ends as the host's interrupt and stores no result.
  HostInterrupts interrupts;
  // Registered before Compute, whose pieces it watches.
  engine.WatchPieces(&interrupts);
  if (!engine.Compute(samplesA.Data(), samplesA.Count(), samplesB.Data(),
                      samplesB.Count(), normalizeMode)) {
    // For an interrupted call this leaves by throwing; otherwise the call returns here, still
    // without a result.
    interrupts.RethrowInterrupt();
    return;
  }

  const int32_t bins = engine.BinCount();
  const float* correlogram = engine.GetCorrelogram();
  double* result = StoreResultMatrix(plhs, 1, bins);
  // The engine's values are single precision and the host's matrix is double, so they are
  // converted one by one instead of copied as a block.
  for (int32_t bin = 0; bin < bins; ++bin) {
    result[bin] = ToHostValue(correlogram[bin]);
  }
  mexPrintf("Classical cross-correlogram computed successfully!\n");
}
