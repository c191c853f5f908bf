// Requests beyond what the machine can back must fail as std::bad_alloc
// before anything is touched, not succeed under overcommit and get the host
// session killed later.
#include "engines/base/MemoryBudget.h"

#include <gtest/gtest.h>

#include <new>

#include "engines/classic/ClassicCorrelogram.h"
#include "engines/scaled/ScaledCorrelogram.h"

namespace {

TEST(MemoryBudget, FailsOnlyWhatTheSystemCannotBack) {
  EXPECT_NO_THROW(EnsureMemoryFor(1 << 20));
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0) GTEST_SKIP() << "the system does not say how much is available";
  EXPECT_THROW(EnsureMemoryFor(available), std::bad_alloc);
  EXPECT_NO_THROW(EnsureMemoryFor(available / 2));
}

TEST(MemoryBudget, EnginesRefuseToHoldMoreThanTheMachineHas) {
  constexpr int32_t Largest = 1073741823;  // the largest accepted window
  const uint64_t engineBytes = (2 * uint64_t{Largest} + 1) * 12;
  const uint64_t available = AvailableMemoryBytes();
  if (available == 0 || engineBytes <= available / 4 * 3)
    GTEST_SKIP() << "this machine could back the largest window";
  int32_t refused = -1;
  EXPECT_THROW(ScaledCorrelogram(1, Largest, Largest, refused), std::bad_alloc);
  EXPECT_THROW(ClassicCorrelogram(Largest, Largest, refused), std::bad_alloc);
}

}  // namespace
