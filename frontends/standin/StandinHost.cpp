/*
 * Implements the host's mx and mex routines over plain mxArray structs, so that gateways can run
 * without a real host. Array routines work on the struct's shape, flags and raw bytes, and printed
 * text gathers in one string that tests read and clear. Errors the host would report are thrown as
 * HostError, and calls this host does not support as HostPanic.
 */
#include "frontends/standin/StandinHost.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "frontends/standin/StandinArray.h"

namespace {

// Shared by all calls and only ever appended to by mexPrintf, so text from an earlier call stays
// until ClearPrintedText.
std::string printed;

// Copies the bytes into a T instead of casting the pointer, which keeps clear of alignment and
// aliasing rules. 64-bit integers beyond 2^53 are rounded by the conversion.
template <typename T>
double ReadAsDouble(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return static_cast<double>(value);
}

// Element `index` (column-major) of an array that holds element data.
double ElementAsDouble(const mxArray* array, std::size_t index) {
  // The index counts elements and the data is bytes, so element 3 of an int16 array starts at byte
  // 6.
  const unsigned char* at =
      array->data.data() + index * StandinElementSize(array->classId);
  switch (array->classId) {
    case mxLOGICAL_CLASS: return ReadAsDouble<mxLogical>(at);
    case mxCHAR_CLASS: return ReadAsDouble<unsigned char>(at);
    case mxINT8_CLASS: return ReadAsDouble<int8_t>(at);
    case mxUINT8_CLASS: return ReadAsDouble<uint8_t>(at);
    case mxINT16_CLASS: return ReadAsDouble<int16_t>(at);
    case mxUINT16_CLASS: return ReadAsDouble<uint16_t>(at);
    case mxINT32_CLASS: return ReadAsDouble<int32_t>(at);
    case mxUINT32_CLASS: return ReadAsDouble<uint32_t>(at);
    case mxINT64_CLASS: return ReadAsDouble<int64_t>(at);
    case mxUINT64_CLASS: return ReadAsDouble<uint64_t>(at);
    case mxSINGLE_CLASS: return ReadAsDouble<float>(at);
    case mxDOUBLE_CLASS: return ReadAsDouble<double>(at);
    // Classes without numbers have an element size of 0, so there is nothing at the address to
    // read.
    default: throw standin::HostPanic("element read from an array without data");
  }
}

// Judges by class alone: an empty double array still counts as holding numbers, while a cell array
// does not.
bool HoldsElementData(const mxArray* array) {
  return StandinElementSize(array->classId) != 0;
}

std::size_t ElementCount(const mxArray* array) {
  return StandinElementCount(array);
}

}  // namespace

int mexPrintf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  // The text is formatted twice, first to measure it and then to write it. A va_list cannot be
  // used again after vsnprintf has walked it, so the measuring pass gets its own copy.
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    // One extra character makes room for the null that vsnprintf writes; pop_back removes it
    // again. "ab" measures 2, is written into 3 characters and is appended as 2.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    printed += text;
  }
  va_end(arguments);
  // A negative length from a failed format is returned as it is, with nothing appended.
  return length;
}

// Does not return: it formats the message and throws it with the identifier, so the statements
// after a call in a gateway are not reached.
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  // A failed measurement counts as length 0, leaving room for the null alone, so the error is
  // still thrown with an empty text.
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  text.pop_back();
  throw standin::HostError(text, identifier);
}

// As in Octave: an error for arrays without numbers (cells, structs, function
// handles, objects) and for empty full arrays; a sparse array gives its first
// stored nonzero, or 0 when it stores none; a complex one its real part.
double mxGetScalar(const mxArray* array) {
  if (!HoldsElementData(array)) {
    throw standin::HostError("invalid type for conversion to a real scalar");
  }
  // Sparse arrays here store their zeros too, so the first nonzero has to be searched for: 0, 0, 5
  // gives 5. This comes before the test for emptiness, so an empty sparse array gives 0 and not an
  // error.
  if (array->sparse) {
    for (std::size_t i = 0; i < ElementCount(array); ++i) {
      const double value = ElementAsDouble(array, i);
      if (value != 0.0) return value;
    }
    return 0.0;
  }
  if (ElementCount(array) == 0) {
    throw standin::HostError("invalid conversion from empty value to real scalar");
  }
  return ElementAsDouble(array, 0);
}

// The const is cast away because gateways write their results through this same pointer.
double* mxGetPr(const mxArray* array) {
  if (array->classId != mxDOUBLE_CLASS) {
    throw standin::HostPanic("mxGetPr on an array that is not double");
  }
  // An array without stored elements gives null, so callers have to check the count before they
  // read.
  if (array->data.empty()) return nullptr;
  return reinterpret_cast<double*>(const_cast<unsigned char*>(array->data.data()));
}

// Returns 0 when the whole text fits and 1 otherwise, as the host does. With a length of 4, "abc"
// fits with its null and gives 0, while "abcd" is cut to "abc" and gives 1.
int mxGetString(const mxArray* array, char* buffer, mwSize length) {
  if (length == 0) return 1;
  // Set before the class is checked, so a refused array still leaves a valid empty string in the
  // buffer.
  buffer[0] = '\0';
  if (array->classId != mxCHAR_CLASS) return 1;
  const std::size_t count = StandinElementCount(array);
  const std::size_t copied = std::min<std::size_t>(count, length - 1);
  for (std::size_t i = 0; i < copied && i < array->data.size(); ++i)
    buffer[i] = static_cast<char>(array->data[i]);
  buffer[copied] = '\0';
  return copied == count ? 0 : 1;
}

// Cells and structs pass the class check but hold no data, so they give null like an empty array.
void* mxGetData(const mxArray* array) {
  if (array->classId == mxFUNCTION_CLASS || array->classId == mxUNKNOWN_CLASS) {
    throw standin::HostPanic("mxGetData on a function handle or object");
  }
  if (array->data.empty()) return nullptr;
  return const_cast<unsigned char*>(array->data.data());
}

// As in both hosts: M is the first size, N the product of all the others, so
// a 2 x 3 x 4 array has 12 "columns".
std::size_t mxGetM(const mxArray* array) { return array->dimensions[0]; }
// The product starts at the second size, so a 2 x 3 x 4 array gives 3 * 4 = 12.
std::size_t mxGetN(const mxArray* array) {
  std::size_t columns = 1;
  for (std::size_t d = 1; d < array->dimensions.size(); ++d) columns *= array->dimensions[d];
  return columns;
}
mwSize mxGetNumberOfDimensions(const mxArray* array) { return array->dimensions.size(); }
// Points into the array itself, so the sizes can be read only as long as the array lives.
const mwSize* mxGetDimensions(const mxArray* array) { return array->dimensions.data(); }
std::size_t mxGetNumberOfElements(const mxArray* array) {
  return ElementCount(array);
}
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }

// The caller owns the new array and releases it with mxDestroyArray.
mxArray* mxCreateDoubleMatrix(mwSize rows, mwSize columns, mxComplexity flag) {
  if (flag != mxREAL) throw standin::HostPanic("complex result requested");
  auto* array = new mxArray;
  array->dimensions = {rows, columns};
  array->data.resize(rows * columns * sizeof(double));
  // Each element starts as UnwrittenElement, so one that a gateway never writes keeps that value.
  for (std::size_t i = 0; i < rows * columns; ++i) {
    std::memcpy(array->data.data() + i * sizeof(double),
                &standin::UnwrittenElement, sizeof(double));
  }
  return array;
}

mxArray* mxCreateNumericArray(mwSize dimensionCount, const mwSize* dimensions,
                              mxClassID classId, mxComplexity flag) {
  if (classId != mxDOUBLE_CLASS) throw standin::HostPanic("a result of a class other than double");
  mwSize elements = 1;
  for (mwSize d = 0; d < dimensionCount; ++d) elements *= dimensions[d];
  // Created as one long column and given its shape afterwards, which moves nothing because storage
  // is flat and column-major. Sizes 2, 3 and 4 make 24 elements.
  mxArray* array = mxCreateDoubleMatrix(elements, 1, flag);
  // StandinShape drops trailing 1s, so 2 x 3 x 1 is kept as 2 x 3; the element count stays the
  // same.
  array->dimensions = StandinShape(std::vector<mwSize>(dimensions, dimensions + dimensionCount));
  return array;
}

double mxGetNaN() { return std::numeric_limits<double>::quiet_NaN(); }

void mxDestroyArray(mxArray* array) { delete array; }

namespace standin {
const std::string& PrintedText() { return printed; }
void ClearPrintedText() { printed.clear(); }
}  // namespace standin
