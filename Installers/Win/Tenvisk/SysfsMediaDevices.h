#pragma once

#include "Tenvisk/DeviceSearch.h"

#include <filesystem>

namespace tenvisk
{

// Media-class devices read from a sysfs tree: every USB device under
// <root>/bus/usb/devices with an audio-class interface, given the hardware
// ids the device would have on Windows ("USB\VID_xxxx&PID_xxxx&REV_xxxx"
// first, then without the revision; "&MI_xx" of the first audio interface
// when the device has several interfaces).
class SysfsMediaDevices final : public MediaDeviceList
{
public:
    explicit SysfsMediaDevices(std::filesystem::path sysfsRoot);

    std::optional<std::vector<MediaDevice>> presentDevices() override;

private:
    std::filesystem::path root;
};

// What the program reports: the search over the sysfs tree at `sysfsRoot`.
std::uint16_t findPluggedProduct(const std::filesystem::path& sysfsRoot, std::wstring_view vendorId);

} // namespace tenvisk
