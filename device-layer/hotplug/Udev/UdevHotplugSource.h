#pragma once

#include "hotplug/HotplugSource.h"

struct udev;
struct udev_monitor;

namespace NVK
{

// Real Linux hot-plug: USB device add and remove events of udev.
class UdevHotplugSource : public IHotplugSource
{
public:
    UdevHotplugSource() = default;
    ~UdevHotplugSource() override;

    void start() override;
    std::optional<HotplugEvent> wait(std::chrono::milliseconds timeout) override;
    void wake() override;
    std::vector<std::wstring> listPresentPaths() override;

    // The path of a USB device from its udev properties: vendor and product
    // ids in hexadecimal ("PRODUCT" = vid/pid/bcd serves when they are
    // missing, as on some removals); the serial number, else the sysfs name,
    // is the instance.
    static std::optional<std::wstring> pathFromProperties(const char* vendorId, const char* productId,
                                                          const char* product, const char* serial, const char* sysname);

private:
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int wakeFd = -1;
};

} // namespace NVK
