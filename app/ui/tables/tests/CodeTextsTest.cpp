#include "tables/CodeTexts.h"

#include <gtest/gtest.h>

using norvik::kalvostar::ReturnValue;

TEST(CodeTexts, ResultCodes)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "OK" },
        { 1, "FAIL" },
        { 6, "Bluetooth device is not connectableBLE" },
        { 9, "Bluetooth peripheral communication error (dis/connect, read/write)" },
        { 15, "USB device Thesycon driver error" },
        { 16, "Unknown USB error" },
        { 22, "USB error during communication with Gap9 (13)" },
        { 26, "dev mtx locked" },
        { 28, "Some error occured in reading initial device state" },
        { 29, "Functionality not implemented" },
        { 30, "Unknown" },
        { -1, "Unknown" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(resultCodeText(code), text) << code;
    EXPECT_STREQ(resultCodeText(ReturnValue::FirmwareUpdateRequired), "Firmware update required");
    EXPECT_STREQ(resultCodeText(ReturnValue::UsbLockFailed), "USB read/write lock failed");
}

TEST(CodeTexts, DeviceTypesAndRegions)
{
    EXPECT_EQ(deviceTypeName(0), "NVH");
    EXPECT_EQ(deviceTypeName(1), "NVR");
    EXPECT_EQ(deviceTypeName(2), "NV TX");
    EXPECT_EQ(deviceTypeName(3), "Unknown");
    EXPECT_EQ(deviceTypeName(-1), "Unknown");

    const std::pair<int, const char*> regions[] = {
        { 0, "Default" }, { 1, "EU" }, { 2, "NA" }, { 3, "JPN/KR" }, { 4, "CN" }, { 5, "AUS" }, { 6, "Default" },
    };
    for (const auto& [region, text] : regions)
        EXPECT_EQ(uwbRegionName(region), text) << region;
}
