/*
 * Runs a table of throwing callables through RunGateway and judges what comes out by its dynamic
 * type or its text. Each row pairs the callable with a predicate on the exception, which is caught
 * as std::exception. A last run with a callable that returns normally shows that it is really
 * invoked.
 */
#include "frontends/mex/host/EntryGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "frontends/standin/StandinHost.h"

namespace {

// What leaves RunGateway for each exception a gateway could raise: the
// allocation failures and the host's own errors as they are, the standard
// library's logic errors as std::bad_alloc.
TEST(RunGateway, LetsOnlyAllocationFailuresAndHostErrorsLeave) {
  const struct {
    const char* raised;
    std::function<void()> gateway;
    std::function<bool(const std::exception&)> leaves;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); },
       [](const std::exception& e) { return dynamic_cast<const std::bad_alloc*>(&e) != nullptr; }},
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); },
       [](const std::exception& e) {
         // std::bad_array_new_length derives from std::bad_alloc, so the narrower cast shows that
         // the type survives and is not flattened to a plain std::bad_alloc.
         return dynamic_cast<const std::bad_array_new_length*>(&e) != nullptr;
       }},
      {"length_error", [] { throw std::length_error("vector"); },
       [](const std::exception& e) { return dynamic_cast<const std::bad_alloc*>(&e) != nullptr; }},
      {"out_of_range", [] { throw std::out_of_range("at"); },
       [](const std::exception& e) { return dynamic_cast<const std::bad_alloc*>(&e) != nullptr; }},
      {"host error", [] { throw standin::HostError("host"); },
       [](const std::exception& e) { return std::string(e.what()) == "host"; }},
  };
  for (const auto& c : cases) {
    try {
      RunGateway(c.gateway);
      // The only other check sits in the catch block, so without this a swallowed exception would
      // pass unnoticed.
      ADD_FAILURE() << c.raised << ": nothing left the gateway";
    } catch (const std::exception& e) {
      EXPECT_TRUE(c.leaves(e)) << c.raised << " left as: " << e.what();
    }
  }
  bool ran = false;
  RunGateway([&] { ran = true; });
  EXPECT_TRUE(ran);
}

}  // namespace
