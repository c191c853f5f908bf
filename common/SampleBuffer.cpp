/*
 * Allocates a float buffer for a signed 32-bit sample count, with helpers that narrow a 64-bit
 * column count and work out the bytes to request.
 */
#include "SampleBuffer.h"

#include <limits>

SampleBuffer::SampleBuffer(int32_t sampleCount) {
  if (sampleCount == 0) return;
  const uint64_t bytes = SaturatingSampleBytes(sampleCount);
  // Beyond what size_t holds nothing can be allocated; the largest size_t
  // request fails the same way.
  const std::size_t request =
      bytes > std::numeric_limits<std::size_t>::max()
          ? std::numeric_limits<std::size_t>::max()
          : static_cast<std::size_t>(bytes);
  samples.reset(static_cast<float*>(::operator new(request)));
  count = sampleCount;
}

int32_t NarrowColumnCount(uint64_t columns) {
  // Keeps the low 32 bits as a signed value: 4294967295 becomes -1, 4294967296 becomes 0.
  const int64_t low = static_cast<int64_t>(columns & 0xFFFFFFFFu);
  return static_cast<int32_t>(low >= 0x80000000 ? low - 0x100000000 : low);
}

uint64_t SaturatingSampleBytes(int32_t count) {
  // Sign extension turns a negative count into a huge one, so the size saturates.
  const uint64_t extended = static_cast<uint64_t>(static_cast<int64_t>(count));
  constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
  return extended > largest / sizeof(float) ? largest : extended * sizeof(float);
}
