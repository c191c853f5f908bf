/*
 * Turns channels described by address, stride and element type into rows of float or double. The
 * constructor checks the counts, then TakeRows goes through the sources once, pointing at memory
 * that ReadInPlace accepts and converting the other rows one after another into a single block.
 * View hands out pointers into this object and into the sources' memory, so both must outlive the
 * view.
 */
#include "python/ext/ChannelRows.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "engines/base/MemoryBudget.h"

static_assert(std::numeric_limits<float>::is_iec559 &&
                  std::numeric_limits<double>::is_iec559,
              "sample conversion relies on IEEE rounding to nearest");

namespace {

// Lengths and the channel count are stored as int32_t; checking against this limit first makes
// those casts lossless.
constexpr int64_t CountLimit = std::numeric_limits<int32_t>::max();

// One element as the hosts' double() reads it. numpy stores bool as one
// byte that is 0 or 1; any other byte still counts as true.
template <typename T>
double ElementValue(const char* at) {
  T value;
  // Copied bytewise because the address may have any alignment, where reading through a T pointer
  // would be undefined.
  std::memcpy(&value, at, sizeof value);
  // 64-bit integers beyond 2^53 may round here: 9007199254740993 becomes 9007199254740992. In
  // single precision the result is then rounded a second time, to float.
  return static_cast<double>(value);
}
template <>
double ElementValue<bool>(const char* at) {
  // Read as a byte, since loading a bool from a byte other than 0 or 1 is undefined.
  return *reinterpret_cast<const unsigned char*>(at) != 0 ? 1.0 : 0.0;
}

template <typename T, typename Sample>
void ConvertRow(const RowSource& source, Sample* out) {
  const char* at = source.data;
  // The stride counts bytes. With stride -8 and count 3 the elements are read at data, data - 8
  // and data - 16.
  for (int64_t i = 0; i < source.count; ++i, at += source.stride)
    out[i] = static_cast<Sample>(ElementValue<T>(at));
}

template <typename Sample>
void Convert(const RowSource& source, Sample* out) {
  switch (source.type) {
    case SampleType::Float32: ConvertRow<float>(source, out); break;
    case SampleType::Float64: ConvertRow<double>(source, out); break;
    case SampleType::Bool: ConvertRow<bool>(source, out); break;
    case SampleType::Int8: ConvertRow<int8_t>(source, out); break;
    case SampleType::UInt8: ConvertRow<uint8_t>(source, out); break;
    case SampleType::Int16: ConvertRow<int16_t>(source, out); break;
    case SampleType::UInt16: ConvertRow<uint16_t>(source, out); break;
    case SampleType::Int32: ConvertRow<int32_t>(source, out); break;
    case SampleType::UInt32: ConvertRow<uint32_t>(source, out); break;
    case SampleType::Int64: ConvertRow<int64_t>(source, out); break;
    case SampleType::UInt64: ConvertRow<uint64_t>(source, out); break;
  }
}

// A row the engines can read where it is.
template <typename Sample>
bool ReadInPlace(const RowSource& source) {
  const SampleType own = sizeof(Sample) == sizeof(float) ? SampleType::Float32 : SampleType::Float64;
  // The stride of a row with at most one element is never used, so its value does not matter. A
  // misaligned row is converted even when its type and stride fit, as the engines read through
  // plain Sample pointers.
  return source.type == own &&
         (source.count <= 1 || source.stride == static_cast<int64_t>(sizeof(Sample))) &&
         reinterpret_cast<std::uintptr_t>(source.data) % alignof(Sample) == 0;
}

void CheckCounts(const std::vector<RowSource>& sources, bool ownLengths) {
  if (static_cast<int64_t>(sources.size()) > CountLimit)
    throw std::invalid_argument("more than 2147483647 channels");
  for (const RowSource& source : sources) {
    if (source.count < 0 || source.count > CountLimit)
      throw std::invalid_argument("a signal of " + std::to_string(source.count) +
                                  " samples: the engines count at most 2147483647");
    // front() is valid here, as the loop body runs only when there is a source.
    if (!ownLengths && source.count != sources.front().count)
      throw std::invalid_argument("the channels differ in length");
  }
}

template <typename Sample>
int64_t ConvertedSamples(const std::vector<RowSource>& sources) {
  int64_t samples = 0;
  // Uses the same test as TakeRows; if the two disagreed, the block would be too short or too long
  // for the rows written into it.
  for (const RowSource& source : sources)
    if (!ReadInPlace<Sample>(source)) samples += source.count;
  return samples;
}

// Fills `rows` from the sources, converting into `block` what cannot be
// read in place.
template <typename Sample>
void TakeRows(const std::vector<RowSource>& sources, std::unique_ptr<Sample[]>& block,
              std::vector<const Sample*>& rows) {
  const int64_t convertedSamples = ConvertedSamples<Sample>(sources);
  EnsureMemoryFor(static_cast<uint64_t>(convertedSamples) * sizeof(Sample));
  // With nothing to convert the block stays null, and next is then handed out only for rows of
  // length 0, which are never written.
  if (convertedSamples > 0) block.reset(new Sample[static_cast<std::size_t>(convertedSamples)]);
  rows.reserve(sources.size());
  Sample* next = block.get();
  for (const RowSource& source : sources) {
    if (ReadInPlace<Sample>(source)) {
      rows.push_back(reinterpret_cast<const Sample*>(source.data));
    } else {
      Convert(source, next);
      rows.push_back(next);
      // Converted rows lie end to end: for lengths 5 and 5 with an in-place row between them, the
      // block holds 10 samples and the rows start at 0 and 5.
      next += source.count;
    }
  }
}

}  // namespace

ChannelRows::ChannelRows(const std::vector<RowSource>& sources, bool ownLengths,
                         Precision precision)
    : ownLengths(ownLengths), precision(precision) {
  // Has to come first: the casts to int32_t and the sizes computed in TakeRows rely on counts
  // between 0 and 2^31 - 1.
  CheckCounts(sources, ownLengths);
  counts.reserve(sources.size());
  for (const RowSource& source : sources) counts.push_back(static_cast<int32_t>(source.count));
  if (precision == Precision::Double)
    TakeRows(sources, doubleConverted, doubleRows);
  else
    TakeRows(sources, singleConverted, singleRows);
}

uint64_t ChannelRows::ConvertedBytes(const std::vector<RowSource>& sources,
                                     Precision precision) {
  // A contiguous, aligned float32 row of 1000 samples adds nothing in single precision but 8000
  // bytes in double.
  return precision == Precision::Double
             ? static_cast<uint64_t>(ConvertedSamples<double>(sources)) * sizeof(double)
             : static_cast<uint64_t>(ConvertedSamples<float>(sources)) * sizeof(float);
}

ChannelSamples ChannelRows::View() const {
  // In double precision `channels` is null and the rows are in doubleChannels instead. The common
  // length is the first row's, or 0 without channels; sampleCounts is set only when each channel
  // keeps its own length.
  ChannelSamples view{precision == Precision::Double ? nullptr : singleRows.data(),
                      static_cast<int32_t>(counts.size()),
                      counts.empty() ? 0 : counts.front()};
  if (ownLengths) view.sampleCounts = counts.data();
  if (precision == Precision::Double) view.doubleChannels = doubleRows.data();
  return view;
}
