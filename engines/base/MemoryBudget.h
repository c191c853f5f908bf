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
//
// CORRELOGRAM_AVAILABLE_MEMORY, a whole number of bytes (with an optional
// K, M or G suffix for KiB, MiB or GiB), takes the place of the system's
// figure: for tests of the refusals on a machine of any size, and for a
// user who wants calls kept well inside a share of a shared machine.
uint64_t AvailableMemoryBytes();

// What a call may take: three quarters of the available memory; 0 when the
// available memory is unknown (nothing is then refused).
struct MemoryBudget {
  uint64_t available = 0;
  uint64_t budget = 0;
  // Whether CORRELOGRAM_AVAILABLE_MEMORY set the figure: then requests of
  // every size are checked.
  bool fromEnvironment = false;

  // Whether a call holding `bytes` at its peak stays within the budget.
  bool Allows(uint64_t bytes) const;
};
MemoryBudget CurrentMemoryBudget();
