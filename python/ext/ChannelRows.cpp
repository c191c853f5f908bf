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

constexpr int64_t CountLimit = std::numeric_limits<int32_t>::max();

// One element as the hosts' double() reads it. numpy stores bool as one
// byte that is 0 or 1; any other byte still counts as true.
template <typename T>
double ElementValue(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return static_cast<double>(value);
}
template <>
double ElementValue<bool>(const char* at) {
  return *reinterpret_cast<const unsigned char*>(at) != 0 ? 1.0 : 0.0;
}

template <typename T>
void ConvertRow(const RowSource& source, float* out) {
  const char* at = source.data;
  for (int64_t i = 0; i < source.count; ++i, at += source.stride)
    out[i] = static_cast<float>(ElementValue<T>(at));
}

void Convert(const RowSource& source, float* out) {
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
bool ReadInPlace(const RowSource& source) {
  return source.type == SampleType::Float32 &&
         (source.count <= 1 || source.stride == static_cast<int64_t>(sizeof(float))) &&
         reinterpret_cast<std::uintptr_t>(source.data) % alignof(float) == 0;
}

}  // namespace

ChannelRows::ChannelRows(const std::vector<RowSource>& sources, bool ownLengths)
    : ownLengths(ownLengths) {
  if (static_cast<int64_t>(sources.size()) > CountLimit)
    throw std::invalid_argument("more than 2147483647 channels");
  int64_t convertedSamples = 0;
  for (const RowSource& source : sources) {
    if (source.count < 0 || source.count > CountLimit)
      throw std::invalid_argument("a signal of " + std::to_string(source.count) +
                                  " samples: the engines count at most 2147483647");
    if (!ownLengths && source.count != sources.front().count)
      throw std::invalid_argument("the channels differ in length");
    if (!ReadInPlace(source)) convertedSamples += source.count;
  }
  EnsureMemoryFor(static_cast<uint64_t>(convertedSamples) * sizeof(float));
  if (convertedSamples > 0)
    converted.reset(new float[static_cast<std::size_t>(convertedSamples)]);

  rows.reserve(sources.size());
  counts.reserve(sources.size());
  float* next = converted.get();
  for (const RowSource& source : sources) {
    counts.push_back(static_cast<int32_t>(source.count));
    if (ReadInPlace(source)) {
      rows.push_back(reinterpret_cast<const float*>(source.data));
    } else {
      Convert(source, next);
      rows.push_back(next);
      next += source.count;
    }
  }
}

ChannelSamples ChannelRows::View() const {
  ChannelSamples view{rows.data(), static_cast<int32_t>(rows.size()),
                      counts.empty() ? 0 : counts.front()};
  if (ownLengths) view.sampleCounts = counts.data();
  return view;
}
