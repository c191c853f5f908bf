/*
 * Reads a correlogram's parameters through a table of argument positions and names, so one reader
 * serves gateways that place them differently. Each value is first read as a whole number, then
 * the runner's own check judges the ranges, and NameOf maps the parameter it blames back to the
 * user's argument.
 */
#include "frontends/mex/host/ParameterArguments.h"

#include "frontends/mex/host/HostArgumentError.h"
#include "frontends/mex/host/PairsArguments.h"
#include "runner/ParameterProblem.h"

ArgumentName NameAt(const ParameterArguments& arguments, int position) {
  return {arguments.function, arguments.names[position], position + 1};
}

namespace {

// The argument a parameter's problem is blamed on; each correlogram's
// checks only name the parameters it has.
ArgumentName NameOf(const ParameterArguments& arguments, PairsParameter parameter) {
  // A negative position marks a correlogram without a segment size; the guard keeps -1 from
  // indexing the names.
  if (parameter == PairsParameter::SegmentSize && arguments.segmentSize >= 0)
    return NameAt(arguments, arguments.segmentSize);
  if (parameter == PairsParameter::Window) return NameAt(arguments, arguments.window);
  if (parameter == PairsParameter::NormalizeMode && arguments.segmentSize < 0)
    return NameAt(arguments, arguments.mode);
  return NameAt(arguments, arguments.trialLength);
}

int64_t Read(const mxArray* prhs[], const ParameterArguments& arguments, int position) {
  return ReadWholeNumber(prhs[position], NameAt(arguments, position));
}

}  // namespace

ParameterValues ReadScaledParameters(const mxArray* prhs[], const ParameterArguments& arguments) {
  ParameterValues values;
  values.segmentSize = Read(prhs, arguments, arguments.segmentSize);
  values.window = Read(prhs, arguments, arguments.window);
  values.trialLength = Read(prhs, arguments, arguments.trialLength);
  // The mode takes no part in this check and is read after it, so a bad window is reported before
  // a bad mode.
  if (const auto problem =
          ScaledParameterProblem(values.segmentSize, values.window, values.trialLength))
    RefuseProblem(*problem, NameOf(arguments, problem->parameter));
  values.mode = Read(prhs, arguments, arguments.mode);
  if (values.mode != 0 && values.mode != 1)
    throw HostArgumentError(BadParameter,
                            Describe(NameAt(arguments, arguments.mode)) +
                                " must be 1 (average through the Fisher z transform) or 0 "
                                "(plain average).");
  return values;
}

ParameterValues ReadClassicParameters(const mxArray* prhs[], const ParameterArguments& arguments) {
  ParameterValues values;
  values.window = Read(prhs, arguments, arguments.window);
  values.trialLength = Read(prhs, arguments, arguments.trialLength);
  // Read before the check, which takes the mode too: a mode of 1.5 is therefore reported ahead of
  // a window out of range.
  values.mode = Read(prhs, arguments, arguments.mode);
  if (const auto problem = ClassicParameterProblem(values.window, values.trialLength, values.mode))
    RefuseProblem(*problem, NameOf(arguments, problem->parameter));
  return values;
}
