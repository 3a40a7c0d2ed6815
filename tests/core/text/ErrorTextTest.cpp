/*
 * Checks how an exception becomes text: a standard exception gives its what(), while another
 * thrown value gives the caller's fallback, or "unknown error" when the caller passes none.
 */
#include "core/text/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace didid;

TEST(ErrorText, SaysWhatTheExceptionSays) {
    auto standard = std::make_exception_ptr(std::runtime_error("disk full"));
    auto other = std::make_exception_ptr(42);
    EXPECT_EQ(describeException(standard), "disk full");
    EXPECT_EQ(describeException(standard, "Unknown error"), "disk full");
    EXPECT_EQ(describeException(other), "unknown error");
    EXPECT_EQ(describeException(other, "Unknown error"), "Unknown error");
    try {
        throw std::logic_error("bad step");
    } catch (...) {
        EXPECT_EQ(describeCurrentException(), "bad step");
    }
}
