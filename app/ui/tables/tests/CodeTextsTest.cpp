/*
 * Pins the exact texts shown for result codes, device types and radio regions, together with the
 * fallback for numbers outside the known range. The expected texts are written out in full, so
 * changing a text or renumbering a code has to be repeated here.
 */
#include "ui/tables/CodeTexts.h"

#include <gtest/gtest.h>

using norvik::kalvostar::ReturnValue;

TEST(CodeTexts, ResultCodes)
{
    // Codes 0 to 29 have their own text. The last three rows probe the fallback: 30 is the first
    // number past the end, -1 lies below the range and 1000 far above it.
    const std::pair<int, const char*> cases[] = {
        {0, "OK"},
        {1, "FAIL"},
        {2, "Bluetooth not enabled"},
        {3, "No bluetooth adapter found"},
        {4, "Bluetooth not enabled or no adapter found"},
        {5, "This device is not BLE"},
        {6, "Bluetooth device is not connectableBLE"},
        {7, "Bluetooth device is not connected"},
        {8, "Bluetooth device error while (dis)connecting"},
        {9, "Bluetooth peripheral communication error (dis/connect, read/write)"},
        {10, "Bluetooth read/write lock failed"},
        {11, "Failed to open USB device"},
        {12, "Failed to read USB device info"},
        {13, "Device is in DFU mode but the device manager does not allow it"},
        {14, "USB device is not opened"},
        {15, "USB device Thesycon driver error"},
        {16, "Unknown USB error"},
        {17, "USB error in reading a value"},
        {18, "USB error read timeout"},
        {19, "USB error in writing a value"},
        {20, "USB error writing timeout"},
        {21, "USB error in writing a value binary"},
        {22, "USB error during communication with Gap9 (13)"},
        {23, "USB read/write lock failed"},
        {24, "USB read/write payload was malformed"},
        {25, "Tick is not allowed now"},
        {26, "dev mtx locked"},
        {27, "Firmware update required"},
        {28, "Some error occured in reading initial device state"},
        {29, "Functionality not implemented"},
        {30, "Unknown"},
        {-1, "Unknown"},
        {1000, "Unknown"},
    };
    // EXPECT_STREQ compares the characters rather than the pointers, and the streamed code names
    // the failing row.
    for (const auto& [code, text] : cases)
        EXPECT_STREQ(resultCodeText(code), text) << code;
    // The rows above use plain numbers; these two lines tie the enumerators to them, here to the
    // texts of rows 27 and 23.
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

    // An unknown region, here 6, falls back to the text of region 0, not to "Unknown" as device
    // types do.
    const std::pair<int, const char*> regions[] = {
        {0, "Default"}, {1, "EU"}, {2, "NA"}, {3, "JPN/KR"}, {4, "CN"}, {5, "AUS"}, {6, "Default"},
    };
    for (const auto& [region, text] : regions)
        EXPECT_EQ(uwbRegionName(region), text) << region;
}
