#include "runner/UsableCores.h"

#include <sched.h>

#include <thread>

int32_t UsableCores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return count;
  }
  // No affinity to read (or more CPUs than the fixed mask holds): the
  // machine's count.
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? static_cast<int32_t>(machine) : 1;
}
