/*
 * Holds the expected output of two gateways, Velloric and Ostrand: fixed strings for the entry,
 * usage, refusal and success messages, and functions for the texts that depend on the arguments.
 * Tests join the pieces in the order of printing and compare the whole string exactly. The pieces
 * therefore carry their own line ends, and a usage text has none at its very end.
 */
#pragma once

// The texts the gateways print, written out here once more so that a change
// to a gateway's copy shows up as a failing test.

#include <cstdint>
#include <string>

// Marking the constants inline gives them external linkage and one shared object, however many
// test files include this header.
inline const std::string VelloricEntry = "Entry in scaled correlogram-CC function...\n";
// The comparison is exact, so the spelling, the runs of tabs and the spaces before a line end all
// count. The text stops after two tabs with no newline.
inline const std::string VelloricUsage =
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
// Adjacent literals join without a separator, so the space after "computation" is what keeps the
// first sentence intact across the two source lines.
inline const std::string VelloricRefusal =
    "Erroneous parameters in the input... The scaled correlation computation "
    "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n";
inline const std::string VelloricSuccess = "Scaled correlogram computed successfully!\n";

// Takes the values as 32-bit integers, the form in which they are printed: a test that passes a
// fractional argument has to give the converted number here.
inline std::string VelloricTrace(int32_t segmentSize, int32_t window, int32_t trialLength,
                                 int32_t countA, int32_t countB) {
  // Every label but the first begins with the newline that closes the line before it, and the last
  // literal closes the fifth line. Reordering the labels must keep that pattern.
  return "Scale segment window size: " + std::to_string(segmentSize) +
         "\nCorrelation window: " + std::to_string(window) +
         "\nTrial length: " + std::to_string(trialLength) +
         "\nSamples for the first channel: " + std::to_string(countA) +
         "\nSamples for the second channel: " + std::to_string(countB) + "\n";
}

inline const std::string OstrandEntry = "Entry in classic cross-correlogram-CC function...\n";
// Numbers the sample arguments 3 and 4, where the Velloric text has 4 and 5. The positions passed
// to the refusal functions below follow this numbering.
inline const std::string OstrandUsage =
    "Parameter number missmatch! Ostrand expects 5 parameters! See below...\n"
    " \t\t1. CorrelationWindow\t- Integer Number; Scalar\t\t\t\t\t- The half size of the cross correlation window (eg. 80 for a cross correlation on the scale of -80..+80); use again the same units as the sampling of your time stamps\n"
    " \t\t2. TrialLength\t\t\t- Integer Number; Scalar\t\t\t\t\t- The size of the trial in units of your time stamps\n"
    " \t\t3. SamplesA\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the first signal\n"
    " \t\t4. SamplesB\t\t\t\t- Vector of Double Numbers: Samples\t\t\t- The vector holding the samples of the second signal\n"
    " \t\t5. NormalizeFlag\t\t- Integer Number; Scalar\t\t\t\t\t- Flag that decides how to normalize the correlogram: 0 -unnormalized, biased; 1 - normalized, biased; 2 - unnormalized, unbiased; 3 - normalized, unbiased\n"
    " \t\t";
inline const std::string OstrandRefusal =
    "Erroneous parameters in the input... The cross-correlation computation "
    "cannot proceed.\nPlease check that the CorrelationWindow <= TrialLength\n";
// Says "Classical" where the entry line says "classic"; the two texts are compared separately and
// need not agree.
inline const std::string OstrandSuccess =
    "Classical cross-correlogram computed successfully!\n";

// Has one line fewer than VelloricTrace, as there is no segment size, and says "signal" instead of
// "channel". OstrandTrace(5, 3, 5, 2) gives window 5, trial length 3 and sample counts 5 and 2,
// each on its own line.
inline std::string OstrandTrace(int32_t window, int32_t trialLength, int32_t countA,
                                int32_t countB) {
  return "Correlation window: " + std::to_string(window) +
         "\nTrial length: " + std::to_string(trialLength) +
         "\nSamples for the first signal: " + std::to_string(countA) +
         "\nSamples for the second signal: " + std::to_string(countB) + "\n";
}

// The message for a sample argument of a refused class.
inline std::string SampleClassRefusal(const std::string& function, const std::string& name,
                                      int position, const std::string& kind) {
  // `position` counts from one, and `kind` brings its own article: "Ostrand", "SamplesA", 3 and "a
  // cell array" give "Ostrand: SamplesA (argument 3) is a cell array." followed by the fixed
  // advice.
  return function + ": " + name + " (argument " + std::to_string(position) + ") is " +
         kind +
         ". Samples must be a real, full (not sparse) array of class double, single, "
         "int8, uint8, int16, uint16, int32, uint32, int64, uint64 or logical. No "
         "result is returned.\n";
}

// The message for a sample argument that is neither a vector nor empty;
// `shape` as in "a 2 x 5 matrix".
inline std::string SampleShapeRefusal(const std::string& function, const std::string& name,
                                      int position, const std::string& shape) {
  // Shares its opening with the class refusal and differs in the advice. The full stop after
  // `shape` comes from the next literal, so `shape` must not end in one.
  return function + ": " + name + " (argument " + std::to_string(position) + ") is " +
         shape +
         ". Samples must be a row or column vector (1 x N or N x 1) holding one signal. No "
         "result is returned.\n";
}
