#pragma once

#include <cstdint>

// Throws std::bad_alloc when `bytes` would take more than three quarters of
// the memory the system has available now (free and reclaimable memory plus
// free swap); the rest is left to the host and everything else running.
//
// Under overcommit a request far beyond what the machine has still succeeds,
// and the process is killed when the memory is first touched: inside a host
// session that loses the user's workspace. Checking before allocating turns
// such a request into the ordinary allocation failure the host reports as an
// error. Small requests are not checked; where the system does not say how
// much is available, nothing is checked.
void EnsureMemoryFor(uint64_t bytes);

// Available memory in bytes as EnsureMemoryFor sees it; 0 when unknown.
uint64_t AvailableMemoryBytes();
