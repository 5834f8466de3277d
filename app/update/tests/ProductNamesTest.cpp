/*
 * Pins the maker, software and device names letter by letter, so that a change to one fails here.
 */
#include "update/ProductNames.h"

#include <gtest/gtest.h>

namespace
{
TEST(ProductNames, AreTheProgramsOwnTexts)
{
    EXPECT_EQ(getMakerName(), "NORVIK");
    EXPECT_EQ(getSoftwareDisplayName(), "NORVIK HEADPHONES software");
    EXPECT_EQ(getHeadphonesDisplayName(), "NORVIK NVH Wireless Studio Headphones");
    EXPECT_EQ(getTransmitterDisplayName(), "NORVIK NV TX Transmitter");
}
} // namespace
