/*
 * Checks the product search against fixed device lists, without touching real hardware. A list
 * object gives the same answer on each call, and a table pairs such answers with the result
 * expected for vendor ABCD.
 */
#include "Tenvisk/DeviceSearch.h"

#include <gtest/gtest.h>

using namespace std::literals;

namespace
{

class ListedDevices final : public tenvisk::MediaDeviceList
{
public:
    explicit ListedDevices(std::optional<std::vector<tenvisk::MediaDevice>> listed) : devices(std::move(listed)) {}
    // Returns a copy, so the list outlasts the repeated calls of the search, one per product id
    // tried.
    std::optional<std::vector<tenvisk::MediaDevice>> presentDevices() override { return devices; }

private:
    std::optional<std::vector<tenvisk::MediaDevice>> devices;
};

// The first string carries the id under test; the second string and the closing empty one give the
// value its multi-string shape.
tenvisk::MediaDevice usb(std::wstring_view firstId)
{
    std::wstring ids(firstId);
    ids += L'\0';
    ids += L"USB\\COMPOSITE";
    ids += L'\0';
    ids += L'\0';
    return {ids};
}

const tenvisk::MediaDevice unreadable{std::nullopt};

TEST(FindFirstProduct, ReportsTheEarliestIdOfTheSearchOrder)
{
    // In the cases named "before", the device that has to lose is listed first, so a search that
    // went by device order would fail them.
    const struct
    {
        const char* what;
        std::optional<std::vector<tenvisk::MediaDevice>> devices;
        // Decimal, while the ids are hex: 0x002F is 47 and 0x000F is 15.
        std::uint16_t exitCode;
    } cases[] = {
        {"no list", std::nullopt, 0},
        {"no devices", std::vector<tenvisk::MediaDevice>{}, 0},
        {"one device", std::vector{usb(L"USB\\VID_ABCD&PID_002F&REV_0100")}, 47},
        {"0x000F before 0x000C",
         std::vector{usb(L"USB\\VID_ABCD&PID_000C&REV_0100"), usb(L"USB\\VID_ABCD&PID_000F&REV_0100")}, 15},
        {"0x002D before 0x000C",
         std::vector{usb(L"USB\\VID_ABCD&PID_000C&REV_0100"), usb(L"USB\\VID_ABCD&PID_002D&REV_0100")}, 45},
        {"0x000D before 0x002E",
         std::vector{usb(L"USB\\VID_ABCD&PID_002E&REV_0100"), usb(L"USB\\VID_ABCD&PID_000D&REV_0100")}, 13},
        {"0x0010 before 0x002F",
         std::vector{usb(L"USB\\VID_ABCD&PID_002F&REV_0100"), usb(L"USB\\VID_ABCD&PID_0010&REV_0100")}, 16},
        {"unreadable property skipped", std::vector{unreadable, usb(L"USB\\VID_ABCD&PID_000C&REV_0100")}, 12},
        {"other vendor's device", std::vector{usb(L"USB\\VID_1234&PID_000E&REV_0100")}, 0},
        {"maker's id not first", std::vector{tenvisk::MediaDevice{L"USB\\OTHER\0USB\\VID_ABCD&PID_000E\0\0"s}}, 0},
        {"product outside the list", std::vector{usb(L"USB\\VID_ABCD&PID_0011&REV_0100")}, 0},
    };
    for (const auto& c : cases)
    {
        ListedDevices devices(c.devices);
        EXPECT_EQ(tenvisk::findFirstProduct(devices, L"ABCD"), c.exitCode) << c.what;
    }
}

} // namespace
