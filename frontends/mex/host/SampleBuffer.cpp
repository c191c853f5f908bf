#include "frontends/mex/host/SampleBuffer.h"

#include <cstddef>
#include <limits>
#include <new>

#include "engines/base/MemoryBudget.h"

SampleBuffer::SampleBuffer(int32_t sampleCount) {
  if (sampleCount == 0) return;
  const uint64_t bytes = SaturatingSampleBytes(sampleCount);
  // No object can be larger than PTRDIFF_MAX bytes, so such a request (every
  // negative count) fails here rather than in the allocator: some allocators,
  // the sanitizers' among them, abort on it instead of throwing.
  if (bytes > static_cast<uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
    throw std::bad_alloc();
  EnsureMemoryFor(bytes);
  samples.reset(static_cast<float*>(::operator new(static_cast<std::size_t>(bytes))));
  count = sampleCount;
}

int32_t NarrowSampleCount(uint64_t elements) {
  const int64_t low = static_cast<int64_t>(elements & 0xFFFFFFFFu);
  return static_cast<int32_t>(low >= 0x80000000 ? low - 0x100000000 : low);
}

uint64_t SaturatingSampleBytes(int32_t count) {
  const uint64_t extended = static_cast<uint64_t>(static_cast<int64_t>(count));
  constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
  return extended > largest / sizeof(float) ? largest : extended * sizeof(float);
}
