#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tenvisk
{

// The vendor id the program looks for, four upper-case hex digits; set by the
// build (TENVISK_VENDOR_ID).
inline constexpr std::wstring_view kVendorId = L"" TENVISK_VENDOR_ID;

struct MediaDevice
{
    // Hardware-id multi-string; empty when the property cannot be read.
    std::optional<std::wstring> hardwareIds;
};

// The present devices of the system's media class.
class MediaDeviceList
{
public:
    virtual ~MediaDeviceList() = default;
    // No value when the system gives no list.
    virtual std::optional<std::vector<MediaDevice>> presentDevices() = 0;
};

// The first product id of the search order that some present device names
// together with `vendorId`, or 0. The list is asked afresh per product id.
std::uint16_t findFirstProduct(MediaDeviceList& devices, std::wstring_view vendorId);

} // namespace tenvisk
