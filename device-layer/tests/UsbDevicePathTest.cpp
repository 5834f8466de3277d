/*
 * Tests how USB device paths are taken apart and put together, with plain strings and no device.
 * Parsing turns a path into vendor, product and upper-case serial, or into nothing when the path
 * does not fit. The other direction is checked twice: from given numbers, and from udev
 * properties, where a missing property is a null pointer and fallbacks apply.
 */
#include "nvk/UsbDevicePath.h"
#include "hotplug/Udev/UdevHotplugSource.h"

#include <gtest/gtest.h>

using NVK::NorvikDeviceID;

TEST(UsbDevicePath, ParsesDeviceInterfacePaths)
{
    struct Case
    {
        std::wstring path;
        std::optional<NorvikDeviceID> id;
    };
    const std::wstring prefix = L"\\\\?\\";
    // The text before the A's is 26 characters, so the A's end at 116 and "#B#" at 119. A cut at
    // 129 keeps ten C's but not the '#' after them, which makes the one at 119 the last.
    const std::wstring tooLong =
        prefix + L"USB#VID_1234&PID_000E#" + std::wstring(90, L'A') + L"#B#" + std::wstring(40, L'C') + L"#{X}";
    // Hex digits are read up to the first character that is not one: 12G4 gives 0x0012, while ZZZZ
    // has no digit at all and gives no id. A serial character outside ASCII becomes '?'.
    const std::vector<Case> cases{
        {prefix + L"usb#vid_1234&pid_000e#ab12#{a5dcbf10-6530-11d2-901f-00c04fb951ed}",
         NorvikDeviceID{0x1234, 0x000E, "AB12"}},
        {prefix + L"USB#VID_1234&PID_000E&MI_00#7&1A2B&0&0000#{class}",
         NorvikDeviceID{0x1234, 0x000E, "7&1A2B&0&0000"}},
        {prefix + L"HID#VID_1234&PID_000E#ab12#{class}", std::nullopt},
        {prefix + L"SWD#MMDEVAPI#{0.0.0.00000000}", std::nullopt},
        {prefix + L"USB#PID_000E#ab12#{class}", std::nullopt},
        {prefix + L"USB#VID_1234#ab12#{class}", std::nullopt},
        {prefix + L"USB#VID_1234&PID_000E#ab12", std::nullopt},
        {prefix + L"USB#VID_ZZZZ&PID_000E#ab12#{class}", std::nullopt},
        {prefix + L"USB#VID_12G4&PID_000E#ab12#{class}", NorvikDeviceID{0x0012, 0x000E, "AB12"}},
        {prefix + L"USB#VID_1234&PID_00\u00E9E#ab\u00FC#{class}", NorvikDeviceID{0x1234, 0x0000, "AB?"}},
        // Cut at 129 characters: the serial ends at the last '#' within them.
        {tooLong, NorvikDeviceID{0x1234, 0x000E, std::string(90, 'A') + "#B"}},
        // Cut before the instance's closing '#': one '#' is left, no id.
        {prefix + L"USB#VID_1234&PID_000E#" + std::wstring(110, L'A') + L"#{class}", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto id = NVK::parseUsbDevicePath(c.path);
        // Must be an ASSERT: the checks below dereference c.id, which is empty when no id is
        // expected.
        ASSERT_EQ(id.has_value(), c.id.has_value()) << std::string(c.path.begin(), c.path.end());
        if (id)
        {
            EXPECT_EQ(id->vendorId, c.id->vendorId);
            EXPECT_EQ(id->productId, c.id->productId);
            EXPECT_EQ(id->serialNumber, c.id->serialNumber);
        }
    }
}

TEST(UsbDevicePath, MadePathsParseBack)
{
    // The serial keeps its case in the made path; it is the parser that turns sn-01 into SN-01.
    const auto path = NVK::makeUsbDevicePath(0xFFF0, 0x002E, "sn-01");
    EXPECT_EQ(path, L"\\\\?\\USB#VID_FFF0&PID_002E#sn-01#{A5DCBF10-6530-11D2-901F-00C04FB951ED}");
    const auto id = NVK::parseUsbDevicePath(path);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->serialNumber, "SN-01");
    EXPECT_EQ(id->productId, 0x002E);
}

TEST(UdevHotplugSource, PathFromUdevProperties)
{
    struct Case
    {
        const char *vendor, *product, *productTriple, *serial, *sysname;
        std::optional<std::wstring> path;
    };
    const auto p = [](const char* tail)
    {
        const std::string t(tail);
        return std::wstring(L"\\\\?\\USB#") + std::wstring(t.begin(), t.end()) + NVK::usbDeviceInterfaceClass;
    };
    // The triple stands in for a missing vendor and product, its 2e padded to 002E. Without a
    // serial the sysname is used. A '#' inside a serial becomes '_', because '#' separates the
    // parts of a path.
    const std::vector<Case> cases{
        {"fff0", "000e", nullptr, "SN1", "1-2", p("VID_FFF0&PID_000E#SN1#")},
        {nullptr, nullptr, "fff0/2e/111", "SN1", "1-2", p("VID_FFF0&PID_002E#SN1#")},
        {"fff0", "000e", nullptr, nullptr, "1-2.4", p("VID_FFF0&PID_000E#1-2.4#")},
        {"fff0", "000e", nullptr, "A#B", "1-2", p("VID_FFF0&PID_000E#A_B#")},
        {nullptr, nullptr, nullptr, "SN1", "1-2", std::nullopt},
        {"zz", "000e", "bad", "SN1", "1-2", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVK::UdevHotplugSource::pathFromProperties(c.vendor, c.product, c.productTriple, c.serial, c.sysname),
                  c.path);
}
