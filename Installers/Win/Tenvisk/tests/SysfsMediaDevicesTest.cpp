/*
 * Runs the device listing and the product search against small sysfs trees built in a temporary
 * folder. Tests describe USB devices, have them written out as attribute files and interface
 * folders, point the code at the root and check the product found or the exact hardware-id
 * strings. Each tree is deleted with the object that made it, so one case does not see the devices
 * of another.
 */
#include "Tenvisk/SysfsMediaDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::literals;

namespace
{

constexpr unsigned kAudio = 0x01;
constexpr unsigned kHid = 0x03;
constexpr unsigned kHub = 0x09;

struct UsbDevice
{
    std::string name; // bus path, e.g. "1-2"
    // Go into the attribute files as given; an empty one leaves its file out, which makes the
    // device's ids unreadable.
    std::string idVendor, idProduct, bcdDevice;
    std::vector<unsigned> interfaceClasses; // interface n has class [n]
};

// A sysfs tree laid out as the kernel does: device folders under
// bus/usb/devices with their interfaces as subfolders, and a link per
// interface beside the devices.
class FakeSysfs
{
public:
    FakeSysfs()
    {
        // mkdtemp fills in the X characters in place, so it needs a writable buffer, and templ
        // holds the real path afterwards.
        std::string templ = (fs::temp_directory_path() / "tenvisk-sysfs-XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root = templ;
        fs::create_directories(devices());
    }
    ~FakeSysfs()
    {
        // With ec a failed removal is reported there and not thrown, which in a destructor would
        // end the program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A copy would name the same folder, and whichever object died first would delete it under the
    // other.
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    fs::path devices() const { return root / "bus" / "usb" / "devices"; }

    void add(const UsbDevice& d)
    {
        const fs::path dir = devices() / d.name;
        fs::create_directories(dir);
        write(dir / "idVendor", d.idVendor);
        write(dir / "idProduct", d.idProduct);
        write(dir / "bcdDevice", d.bcdDevice);
        // The listing does not read this file; it counts the interface subfolders instead.
        write(dir / "bNumInterfaces", " " + std::to_string(d.interfaceClasses.size()));
        for (unsigned n = 0; n < d.interfaceClasses.size(); ++n)
        {
            const std::string name = d.name + ":1." + std::to_string(n);
            fs::create_directories(dir / name);
            write(dir / name / "bInterfaceNumber", hex2(n));
            write(dir / name / "bInterfaceClass", hex2(d.interfaceClasses[n]));
            // The listing has to pass over these links by the colon in their names, or it would
            // treat interfaces as devices.
            fs::create_directory_symlink(dir / name, devices() / name);
        }
    }

    fs::path root;

private:
    static std::string hex2(unsigned v)
    {
        // Room for two digits and the terminator, enough for values up to 0xFF: 10 becomes "0a".
        char text[4];
        std::snprintf(text, sizeof text, "%02x", v);
        return text;
    }
    static void write(const fs::path& file, const std::string& value)
    {
        if (value.empty())
            return; // attribute missing
        std::ofstream(file) << value << '\n';
    }
};

// Lower-case hex, as the kernel writes it.
UsbDevice maker(std::string name, std::string product, std::vector<unsigned> interfaces = {kAudio, kAudio})
{
    // The searches ask for "ABCD", so a match also shows that the ids are parsed and written again
    // in upper case.
    return {std::move(name), "abcd", std::move(product), "0100", std::move(interfaces)};
}

TEST(SysfsSearch, ReportsTheFirstMakerAudioDeviceOfTheSearchOrder)
{
    const struct
    {
        const char* what;
        std::vector<UsbDevice> devices;
        std::uint16_t exitCode;
    } cases[] = {
        {"no devices", {}, 0},
        {"only a root hub and another vendor's headset",
         {{"usb1", "1d6b", "0002", "0515", {kHub}}, {"1-1", "046d", "000e", "0100", {kAudio, kAudio, kHid}}},
         0},
        {"two of the maker's devices", {maker("1-1", "000c"), maker("1-2", "000f")}, 15},
        {"device without an audio interface ignored", {maker("1-1", "000e", {kHid}), maker("1-2", "002e")}, 46},
        {"audio interface after others", {maker("3-4", "002d", {kHid, kHid, kAudio})}, 45},
        {"single-interface device", {maker("2-1.4", "0010", {kAudio})}, 16},
        {"unreadable product id skipped", {maker("1-1", ""), maker("1-3", "002f")}, 47},
        {"product id that is not hex skipped", {maker("1-1", "zz0e")}, 0},
    };
    for (const auto& c : cases)
    {
        FakeSysfs sysfs;
        for (const auto& d : c.devices)
            sysfs.add(d);
        EXPECT_EQ(tenvisk::findPluggedProduct(sysfs.root, L"ABCD"), c.exitCode) << c.what;
    }
}

TEST(SysfsSearch, NoUsbBusGivesZero)
{
    FakeSysfs sysfs;
    // Without the folder there is no list at all, which differs from an empty list, yet the search
    // gives 0 for both.
    fs::remove_all(sysfs.root / "bus");
    tenvisk::SysfsMediaDevices devices(sysfs.root);
    EXPECT_FALSE(devices.presentDevices().has_value());
    EXPECT_EQ(tenvisk::findPluggedProduct(sysfs.root, L"ABCD"), 0);
}

TEST(SysfsListing, GivesTheWindowsFormHardwareIds)
{
    FakeSysfs sysfs;
    sysfs.add({"usb1", "1d6b", "0002", "0515", {kHub}});
    sysfs.add({"1-1", "abcd", "002e", "0a1f", {kAudio}});
    sysfs.add({"1-2", "abcd", "000f", "0100", {kHid, kAudio, kAudio}});
    sysfs.add({"1-3", "abcd", "000c", "0100", {kHid}});
    sysfs.add({"1-4", "abcd", "", "0100", {kAudio}});

    // Three of the five are listed: the hub and 1-3 have no audio interface, while 1-4 has one but
    // lacks its product id and so appears without hardware ids.
    const auto listed = tenvisk::SysfsMediaDevices(sysfs.root).presentDevices();
    ASSERT_TRUE(listed.has_value());
    // Stops the test here on a wrong count, before the elements are indexed.
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].hardwareIds, L"USB\\VID_ABCD&PID_002E&REV_0A1F\0USB\\VID_ABCD&PID_002E\0\0"s);
    // Interfaces 1 and 2 are both audio and the lower one is named. Device 1-1 above has a single
    // interface, hence no MI part.
    EXPECT_EQ((*listed)[1].hardwareIds, L"USB\\VID_ABCD&PID_000F&REV_0100&MI_01\0USB\\VID_ABCD&PID_000F&MI_01\0\0"s);
    EXPECT_FALSE((*listed)[2].hardwareIds.has_value());
}

} // namespace
