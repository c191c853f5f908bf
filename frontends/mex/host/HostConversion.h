#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "frontends/mex/host/HostInterface.h"
#include "frontends/mex/host/SampleBuffer.h"

// Conversions between the host's arrays and the engines' 32-bit integer
// parameters and single-precision samples; shared by both gateways.

// The argument's first element as a double, truncated toward zero; NaN and
// values outside the 32-bit range become -2147483648. A host error raised for
// an argument without a first element unwinds through the caller.
int32_t ReadIntegerArgument(const mxArray* argument);

// Null when a sample argument can be converted: a real, full (not sparse)
// array of class double, single, int8 ... uint64 or logical. Otherwise a short
// description of what it is instead, such as "a complex array".
const char* RefusedSampleKind(const mxArray* argument);

// Empty when a sample argument has the shape of one signal: a row or a column
// vector, or an empty array of any shape. Otherwise its shape in words, such
// as "a 2 x 5 matrix" or "a 2 x 3 x 4 array" (a 1 x 1 x N array is refused
// too: more than two dimensions never hold one signal by intent).
std::string RefusedSampleShape(const mxArray* argument);

// The samples of an argument RefusedSampleKind and RefusedSampleShape accept:
// all its elements in order, N for a 1 x N row and for an N x 1 column alike
// (both hold their elements one after the other), none for an empty array.
// Each element is converted to double exactly as the host's double() does,
// then rounded to single precision (to nearest, ties to even).
SampleBuffer ToSampleBuffer(const mxArray* argument);

// A recording converted once for a many-pairs run: `channels` rows of
// `samples` samples (float in single precision, double in double
// precision), each row contiguous.
template <typename Sample>
class ChannelRowsOf {
 public:
  ChannelRowsOf(int32_t channelCount, int32_t sampleCount)
      : samples(new Sample[static_cast<std::size_t>(channelCount) *
                           static_cast<std::size_t>(sampleCount)]),
        channels(channelCount),
        count(sampleCount) {
    rows.reserve(static_cast<std::size_t>(channelCount));
    for (int32_t c = 0; c < channelCount; ++c)
      rows.push_back(samples.get() + static_cast<std::size_t>(c) * count);
  }
  int32_t Channels() const { return channels; }
  int32_t Samples() const { return count; }
  Sample* Row(int32_t channel) { return samples.get() + static_cast<std::size_t>(channel) * count; }
  // A pointer to each row, as the runner reads them.
  const Sample* const* Rows() const { return rows.data(); }

 private:
  std::unique_ptr<Sample[]> samples;
  int32_t channels;
  int32_t count;
  std::vector<const Sample*> rows;
};
using ChannelRows = ChannelRowsOf<float>;
using DoubleChannelRows = ChannelRowsOf<double>;

// The rows of a C x N matrix of a class RefusedSampleKind accepts (two
// dimensions, both counts within 32 bits: the caller checks), one channel
// per row, each element converted as ToSampleBuffer converts it.
ChannelRows ToChannelRows(const mxArray* argument);
// The same rows in double precision: each element as the host's double()
// reads it, not rounded further.
DoubleChannelRows ToDoubleChannelRows(const mxArray* argument);

// Every element of an array of a class RefusedSampleKind accepts as the
// host's double() reads it, in column-major order.
std::vector<double> ToDoubles(const mxArray* argument);

// The host's NaN for exactly NoValue, otherwise the value widened exactly.
double ToHostValue(float value);
