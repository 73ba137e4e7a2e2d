/*
 * Checks that successive camera counter readings do not decrease and that nanosecond differences,
 * first minus second, become signed seconds.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

TEST(CameraCounter, NanosecondReadingsGiveSeconds)
{
    Timestamp a = camera_now(), b = camera_now();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
    EXPECT_FLOAT_EQ(camera_seconds_between(a + 1500000000, a), 1.5f);
    EXPECT_FLOAT_EQ(camera_seconds_between(a, a + 250000000), -0.25f);
    EXPECT_EQ(camera_seconds_between(a, a), 0.0f);
}
