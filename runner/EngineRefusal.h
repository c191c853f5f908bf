#pragma once

#include <cstdint>
#include <new>

// Engines are made after their parameters were checked: a refusal here
// would be a fault of ours, reported as the failure it would cause.
inline void RequireAccepted(int32_t refused) {
  if (refused != 0) throw std::bad_alloc();
}
