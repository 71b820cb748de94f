#pragma once

#include "platform/Result.h"

#include <gtest/gtest.h>

namespace fakes {

// EXPECT_TRUE(Succeeded(...)): a failure's text shows in the test's report.
inline testing::AssertionResult Succeeded(const platform::Result& result)
{
    if (result) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "failed: " << result.error();
}

} // namespace fakes
