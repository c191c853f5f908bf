#include "engines/base/MemoryBudget.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Below this a request cannot endanger the session; reading the system's
// figures costs more than it is worth.
constexpr uint64_t CheckedFrom = uint64_t{64} << 20;

// MemAvailable + SwapFree from /proc/meminfo (Linux), in bytes; 0 if absent.
uint64_t FromMeminfo() {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return 0;
  uint64_t availableKiB = 0, swapFreeKiB = 0;
  bool sawAvailable = false;
  char line[256];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      availableKiB = kib;
      sawAvailable = true;
    } else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1) {
      swapFreeKiB = kib;
    }
  }
  std::fclose(file);
  return sawAvailable ? (availableKiB + swapFreeKiB) * 1024 : 0;
}

// CORRELOGRAM_AVAILABLE_MEMORY in bytes; 0 when unset or not a number of
// bytes (then the system's figure counts).
uint64_t FromEnvironment() {
  const char* text = std::getenv("CORRELOGRAM_AVAILABLE_MEMORY");
  if (text == nullptr || *text < '0' || *text > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0) return 0;
  int shift = 0;
  switch (*end) {
    case 'K': case 'k': shift = 10; ++end; break;
    case 'M': case 'm': shift = 20; ++end; break;
    case 'G': case 'g': shift = 30; ++end; break;
    default: break;
  }
  if (*end != '\0' || value > (UINT64_MAX >> shift)) return 0;
  return static_cast<uint64_t>(value) << shift;
}

}  // namespace

uint64_t AvailableMemoryBytes() {
  if (const uint64_t bytes = FromEnvironment()) return bytes;
  if (const uint64_t bytes = FromMeminfo()) return bytes;
  // Elsewhere the physical memory bounds what can ever be backed.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool MemoryBudget::Allows(uint64_t bytes) const {
  return available == 0 || bytes <= budget;
}

MemoryBudget CurrentMemoryBudget() {
  MemoryBudget budget;
  budget.fromEnvironment = FromEnvironment() != 0;
  budget.available = AvailableMemoryBytes();
  budget.budget = budget.available - budget.available / 4;
  return budget;
}

void EnsureMemoryFor(uint64_t bytes) {
  if (bytes < CheckedFrom && std::getenv("CORRELOGRAM_AVAILABLE_MEMORY") == nullptr) return;
  if (!CurrentMemoryBudget().Allows(bytes)) throw std::bad_alloc();
}
