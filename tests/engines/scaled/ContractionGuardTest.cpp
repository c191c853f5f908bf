// The build must never fuse a multiply with an add: every published result
// rounds each product on its own. This function is compiled for a CPU with
// fused multiply-add, so a compiler allowed to contract would use it here.
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Kept out of line and unanalysed, so the arithmetic really runs here.
#if defined(__clang__)
#define OUT_OF_LINE noinline
#else
#define OUT_OF_LINE noipa
#endif

__attribute__((target("fma"), OUT_OF_LINE)) float MultiplyThenAdd(float a, float b,
                                                              float c) {
  return a * b + c;
}

TEST(ContractionGuard, MultiplyAndAddAreRoundedSeparately) {
  if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "CPU has no fused multiply-add";
  // 1 + 2^-12 squared is 1 + 2^-11 + 2^-24: the last term is lost when the
  // product is rounded to single, kept when it is fused with the add.
  const float a = 1.0f + 0x1p-12f;
  const float c = -1.0f;
  volatile float product = a * a;
  const float separate = product + c;
  ASSERT_NE(separate, std::fma(a, a, c));
  volatile float va = a, vc = c;  // keep the call from being folded
  EXPECT_EQ(MultiplyThenAdd(va, va, vc), separate);
}

}  // namespace
