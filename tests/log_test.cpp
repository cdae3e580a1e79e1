/*
 * Checks that a refused level name, upper-case or null, leaves the caller's earlier value
 * untouched.
 */
#include <gtest/gtest.h>
#include "platform/log.h"

TEST(Log, ParseLevelAcceptsOnlyLowerCaseNames) {
    LogSeverity s = LOG_INFO;
    EXPECT_TRUE(Log_ParseLevel("warn", &s));
    EXPECT_EQ(s, LOG_WARN);
    EXPECT_FALSE(Log_ParseLevel("DEBUG", &s));
    EXPECT_FALSE(Log_ParseLevel(nullptr, &s));
    EXPECT_EQ(s, LOG_WARN);
}
