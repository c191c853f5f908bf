#include "engines/base/MemoryBudget.h"

#include <unistd.h>

#include <cstdio>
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

}  // namespace

uint64_t AvailableMemoryBytes() {
  if (const uint64_t bytes = FromMeminfo()) return bytes;
  // Elsewhere the physical memory bounds what can ever be backed.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void EnsureMemoryFor(uint64_t bytes) {
  if (bytes < CheckedFrom) return;
  const uint64_t available = AvailableMemoryBytes();
  if (available != 0 && bytes > available - available / 4) throw std::bad_alloc();
}
