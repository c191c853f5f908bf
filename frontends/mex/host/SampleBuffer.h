#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Single-precision samples converted from a host argument, with their count.
// Owns its storage and frees it on every path out of the gateway, including
// a host error unwinding through it.
class SampleBuffer {
 public:
  SampleBuffer() = default;
  // Storage for `count` samples (uninitialized). The byte size is computed
  // saturating in 64 bits from the sign-extended count, so a negative count
  // asks for more than can exist and throws std::bad_alloc.
  explicit SampleBuffer(int32_t count);

  float* Data() { return samples.get(); }
  const float* Data() const { return samples.get(); }
  int32_t Count() const { return count; }

 private:
  struct Deleter {
    void operator()(float* storage) const { ::operator delete(storage); }
  };
  std::unique_ptr<float, Deleter> samples;
  int32_t count = 0;
};

// The host's element count narrowed to 32 bits the way a two's-complement
// conversion does (counts of 2^31 and more come out negative or wrapped).
int32_t NarrowSampleCount(uint64_t elements);

// count * 4 in unsigned 64-bit arithmetic from the sign-extended count,
// saturating to the largest value on overflow.
uint64_t SaturatingSampleBytes(int32_t count);
