/*
 * Checks that a compiler-style date becomes a dotted year.month.day version, and that malformed
 * text gives an empty string.
 */
#include "frontend/version.h"

#include <gtest/gtest.h>

TEST(Version, FromTheBuildDate) {
    EXPECT_EQ(version_from_build_date("Apr 12 2023"), "2023.04.12");
    // The day is padded with a space here, which must become a zero.
    EXPECT_EQ(version_from_build_date("Jan  5 2027"), "2027.01.05");
    EXPECT_EQ(version_from_build_date("Dec 31 2026"), "2026.12.31");
    EXPECT_EQ(version_from_build_date("Foo 12 2023"), "");
    EXPECT_EQ(version_from_build_date("pr 12 2023"), "");
    EXPECT_EQ(version_string().size(), 10u);
}
