#pragma once
// ASSERT_TRUE(succeeded(engine.loadScene("x"))): a failure prints the error it carries.
#include <gtest/gtest.h>

#include "platform/engine/result.h"

namespace sf {

template <class T>
::testing::AssertionResult succeeded(const Result<T>& r) {
  if (r) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.error().message();
}

}  // namespace sf
