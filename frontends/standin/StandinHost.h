#pragma once

// A stand-in for the host's external interface: the few routines the gateways
// call, with the meaning the gateways rely on, so that a gateway can be linked
// into a test binary, called with arrays the test builds, and its printed text
// and result compared exactly. Written from that meaning alone.
//
// Where the real host is lenient in a way that would hide a fault (reading
// non-double data through mxGetPr) or fatal (touching a function handle's
// data aborts Octave), the stand-in throws HostPanic so the test fails loudly.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

using mwSize = std::size_t;
using mxLogical = bool;

enum mxClassID {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS,
};

enum mxComplexity { mxREAL = 0, mxCOMPLEX };

struct mxArray;

int mexPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises a host error with an identifier; never returns.
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

double mxGetScalar(const mxArray* array);
double* mxGetPr(const mxArray* array);
void* mxGetData(const mxArray* array);
std::size_t mxGetM(const mxArray* array);
std::size_t mxGetN(const mxArray* array);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
std::size_t mxGetNumberOfElements(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity flag);
// Of class double only, as the gateways create them.
mxArray* mxCreateNumericArray(mwSize dimensionCount, const mwSize* dimensions,
                              mxClassID classId, mxComplexity flag);
double mxGetNaN();
// Copies a char array's text into buffer (at most length - 1 characters and
// a terminating zero); 0 when it all fitted, 1 otherwise or for another class.
int mxGetString(const mxArray* array, char* buffer, mwSize length);
void mxDestroyArray(mxArray* array);

namespace standin {

// A host error: the host raises it by unwinding through the plug-in back to
// the command line, as Octave does (its error type is a std::runtime_error).
class HostError : public std::runtime_error {
 public:
  explicit HostError(const std::string& message, std::string identifier = "")
      : std::runtime_error(message), id(std::move(identifier)) {}
  // What a script's catch sees as err.identifier; empty for the host's own.
  const std::string& Identifier() const { return id; }

 private:
  std::string id;
};

// A call the real host would not survive or would answer with garbage.
class HostPanic : public std::exception {
 public:
  explicit HostPanic(std::string what) : message(std::move(what)) {}
  const char* what() const noexcept override { return message.c_str(); }

 private:
  std::string message;
};

// Everything mexPrintf has printed since the last ClearPrintedText().
const std::string& PrintedText();
void ClearPrintedText();

// Value mxCreateDoubleMatrix fills a new matrix with, so that an element the
// plug-in forgot to write stands out (no single-precision result can be it).
inline constexpr double UnwrittenElement = 1.0e300;

}  // namespace standin

// The plug-in's entry point, as a host declares it.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                            const mxArray* prhs[]);
