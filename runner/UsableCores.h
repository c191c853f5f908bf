#pragma once

#include <cstdint>

// Cores this process may run on: its CPU affinity mask, which a batch system,
// a container or `taskset` may have narrowed below the machine's count. At
// least 1.
int32_t UsableCores();
