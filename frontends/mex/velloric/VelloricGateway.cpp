/*
 * Computes the scaled correlogram of one pair of sample vectors and returns it as a three-row
 * matrix with one column per lag. The integers are read first, then the memory is checked, the
 * samples are converted and the engine runs; plhs is written only after all of that. An early
 * return therefore leaves plhs untouched.
 */
#include "frontends/mex/velloric/VelloricGateway.h"

#include <cstdint>
#include <string>

#include "frontends/mex/host/GatewaySupport.h"
#include "frontends/mex/host/HostConversion.h"
#include "frontends/mex/host/HostInterrupts.h"
#include "frontends/mex/host/HostMemory.h"
#include "frontends/mex/host/SampleBuffer.h"
#include "engines/scaled/ScaledCorrelogram.h"
#include "runner/CallMemory.h"
#include "runner/ParameterProblem.h"

namespace {

// The enumerators are positions in prhs, so their order is the calling order, and ArgumentCount
// comes out as 6.
enum Argument {
  InScaleSegmentSize,
  InCorrelationWindow,
  InTrialLength,
  InSamplesA,
  InSamplesB,
  InUseFisherZTransform,
  ArgumentCount
};

// RowCount is 3: the height of the result matrix and the distance between neighbouring columns in
// its storage.
enum ResultRow {
  RowCorrelogram,
  RowCoefficientSums,
  RowCoefficientCounts,
  RowCount
};

constexpr char Usage[] =
    "Parameter number missmatch! Velloric expects 6 parameters! See below...\n"
    " \t\t1. ScaleSegmentSize\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the scale segment of interest in sampling units\n"
    " \t\t2. CorrelationWindow\t- Integer Number; Scalar\t\t\t\t\t- The size of the correlation window (eg. 80 for a scaled correlation with lags of -80..+80); use the same units as the sampling of your samples\n"
    " \t\t3. TrialLength\t\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the trial in sampling units\n"
    " \t\t4. SamplesA\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the first channel\n"
    " \t\t5. SamplesB\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the second channel\n"
    " \t\t6. UseFisherZTransform  - Integer Number; Scalar\t\t\t\t\t- Set to 1 to use the Fisher Z transform to average the coefficients of correlation; set to 0 for normal computation \n"
    " \t\t\n"
    " \t\tReturn values:\n"
    " \t\tR = matrix(3,2*CorrW+1)\t- A return matrix with 3 rows and 2*piCorrelationWindow+1 columns. The matrix contains: \n"
    " \t\t\t\t\t\t\t\t- R(1,...) - The Scaled Correlogram - Vector of Doubles A vector containing the scaled correlogram, having 2 * piCorrelationWindow + 1 elements; lagg 0 is at position piCorrelationWindow + 1 in Matlab\n"
    " \t\t\t\t\t\t\t\t  Returns NaN (Not a Number) values bins for which correlation could not be defined (missing data, etc...) \n"
    " \t\t\t\t\t\t\t\t- R(2,...) - The sum of the correlation coefficients for a given bin; contains NaN (Not a Number) values bins for which correlation could not be defined (missing data, etc...). \n"
    " \t\t\t\t\t\t\t\t- R(3,...) - The count of valid correlation coefficients for a given bin, that are used to compute the scaled correlogram; \n"
    " \t\t\t\t\t\t\t\t- R(1,i) = R(2,i) / R(3,i); \n"
    " \t\t";

}  // namespace

// nlhs goes unnamed because the one matrix is stored whether or not the caller asked for a result.
void VelloricGateway(int /*nlhs*/, mxArray* plhs[], int nrhs,
                     const mxArray* prhs[]) {
  mexPrintf("Entry in scaled correlogram-CC function...\n");
  // This has to precede the reads below, which index prhs up to position 5 without looking at nrhs
  // again.
  if (!HasArgumentCount(nrhs, ArgumentCount, Usage)) return;

  const int32_t segmentSize = ReadIntegerArgument(prhs[InScaleSegmentSize]);
  const int32_t window = ReadIntegerArgument(prhs[InCorrelationWindow]);
  const int32_t trialLength = ReadIntegerArgument(prhs[InTrialLength]);
  // A call the engine accepts but the machine cannot back is refused before
  // anything is converted; a refused one, or one whose samples are refused,
  // goes on to its message.
  if (!ScaledParameterProblem(segmentSize, window, trialLength) &&
      SampleArgumentAccepted(prhs[InSamplesA]) && SampleArgumentAccepted(prhs[InSamplesB])) {
    // The estimate needs only the parameters and the two sample counts, so it can be made while
    // the samples are still host arrays.
    MemoryEstimate estimate =
        ScaledCallMemory(segmentSize, window, trialLength, SampleCountOf(prhs[InSamplesA]),
                         SampleCountOf(prhs[InSamplesB]));
    // The bins are counted in 64 bits so that a large window cannot overflow int32_t here. A
    // window of 80 gives 2 * 80 + 1 = 161 bins for each of the three rows.
    AddHostResults(estimate, RowCount, 1, 2 * int64_t{window} + 1);
    RequireHostMemoryFor(estimate, {"SamplesA and SamplesB",
                                    "CorrelationWindow = " + std::to_string(window),
                                    "TrialLength = " + std::to_string(trialLength), "", ""});
  }
  SampleBuffer samplesA;
  SampleBuffer samplesB;
  // ReadSamplePair is told only where SamplesA is, so the two vectors have to stay neighbours in
  // the argument list.
  static_assert(InSamplesB == InSamplesA + 1, "SamplesB follows SamplesA");
  if (!ReadSamplePair(prhs, "Velloric", InSamplesA, samplesA, samplesB)) return;
  // Read after the samples, so a call with bad samples ends before this argument is looked at.
  const int32_t fisherFlag = ReadIntegerArgument(prhs[InUseFisherZTransform]);

  mexPrintf("Scale segment window size: %d\n", segmentSize);
  mexPrintf("Correlation window: %d\n", window);
  mexPrintf("Trial length: %d\n", trialLength);
  mexPrintf("Samples for the first channel: %d\n", samplesA.Count());
  mexPrintf("Samples for the second channel: %d\n", samplesB.Count());

  // The constructor reports a refusal through this variable, which has to be tested before the
  // engine is used.
  int32_t refused = 0;
  ScaledCorrelogram engine(segmentSize, window, trialLength, refused);
  if (refused != 0) {
    mexPrintf("Erroneous parameters in the input... The scaled correlation "
              "computation cannot proceed.\nPlease check that the "
              "CorrelationWindow <= TrialLength\n");
    return;
  }
  // Ctrl-C is looked for between the engine's pieces of work; an
  // interrupted call ends as the host's interrupt and stores no result.
  HostInterrupts interrupts;
  // The watcher has to be in place before Compute starts, and interrupts has to live until Compute
  // returns, since the engine is given only its address.
  engine.WatchPieces(&interrupts);
  if (!engine.Compute(samplesA.Data(), samplesA.Count(), samplesB.Data(),
                      samplesB.Count(), fisherFlag)) {
    // If no interrupt is pending and this call comes back, the plain return still ends the gateway
    // without a result.
    interrupts.RethrowInterrupt();
    return;
  }

  const int32_t bins = engine.BinCount();
  const float* correlogram = engine.GetCorrelogram();
  const float* sums = engine.GetCoefficientSums();
  const int32_t* counts = engine.GetCoefficientCounts();
  // The host stores matrices column by column, so the three values of one bin lie side by side.
  double* result = StoreResultMatrix(plhs, RowCount, bins);
  for (int32_t bin = 0; bin < bins; ++bin) {
    // Bin 2 starts at element 2 * 3 = 6. The product is formed in 64 bits so that it cannot
    // overflow for many bins.
    double* column = result + static_cast<int64_t>(bin) * RowCount;
    column[RowCorrelogram] = ToHostValue(correlogram[bin]);
    column[RowCoefficientSums] = ToHostValue(sums[bin]);
    // A 32-bit count fits a double exactly, so it is assigned without ToHostValue.
    column[RowCoefficientCounts] = counts[bin];
  }
  mexPrintf("Scaled correlogram computed successfully!\n");
}
