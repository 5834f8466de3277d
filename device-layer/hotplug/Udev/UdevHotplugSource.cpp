/*
 * Turns udev's USB device records into device-interface paths, both for live events and for a
 * listing of what is present. start() opens the monitor and an eventfd, and must succeed before
 * wait(), which polls the two together; wake() writes to the eventfd to end that poll. Listing
 * uses a udev context of its own, so it needs no start(). Both routes build their paths through
 * pathFromProperties.
 */
#include "hotplug/Udev/UdevHotplugSource.h"

#include "nvk/UsbDevicePath.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace NVK
{

namespace
{

// Reads up to the first character that is not hexadecimal: "1a2b" gives 0x1A2B. Null, empty or
// non-hexadecimal text gives none, and so does "12345", which exceeds 16 bits.
std::optional<uint16_t> parseHex(const char* text)
{
    if (text == nullptr || *text == '\0')
        return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (end == text || value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<std::wstring> pathOf(udev_device* device)
{
    return UdevHotplugSource::pathFromProperties(
        udev_device_get_property_value(device, "ID_VENDOR_ID"), udev_device_get_property_value(device, "ID_MODEL_ID"),
        udev_device_get_property_value(device, "PRODUCT"), udev_device_get_property_value(device, "ID_SERIAL_SHORT"),
        udev_device_get_sysname(device));
}

} // namespace

std::optional<std::wstring> UdevHotplugSource::pathFromProperties(const char* vendorId, const char* productId,
                                                                  const char* product, const char* serial,
                                                                  const char* sysname)
{
    auto vendor = parseHex(vendorId);
    auto model = parseHex(productId);
    // One missing id is enough to take both from PRODUCT, so the pair comes from a single source.
    if ((!vendor || !model) && product != nullptr)
    {
        // "vid/pid/bcd", hexadecimal without leading zeros.
        const std::string text(product);
        const auto slash = text.find('/');
        const auto second = slash == std::string::npos ? std::string::npos : text.find('/', slash + 1);
        // For "1a2b/3c/100" the slashes are at 4 and 7, giving vendor 0x1A2B and, from two
        // characters at 5, product 0x003C. Without a second slash the product runs to the end.
        if (slash != std::string::npos)
        {
            vendor = parseHex(text.substr(0, slash).c_str());
            model = parseHex(
                text.substr(slash + 1, second == std::string::npos ? std::string::npos : second - slash - 1).c_str());
        }
    }
    if (!vendor || !model)
        return std::nullopt;
    // An empty serial counts as missing. With neither serial nor sysfs name the instance is empty,
    // but a path is still made.
    std::string instance = serial != nullptr && *serial != '\0' ? serial : (sysname != nullptr ? sysname : "");
    // '#' separates the path's parts; it cannot be part of the instance.
    for (auto& c : instance)
        if (c == '#')
            c = '_';
    return makeUsbDevicePath(*vendor, *model, instance);
}

UdevHotplugSource::~UdevHotplugSource()
{
    // Each handle is checked by itself, because start() can throw after opening only some of them.
    // The monitor is released before its context.
    if (monitor != nullptr)
        udev_monitor_unref(monitor);
    if (context != nullptr)
        udev_unref(context);
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void UdevHotplugSource::start()
{
    context = udev_new();
    if (context == nullptr)
        throw std::runtime_error("udev is not available");
    // The "udev" group delivers events after udev's rules have run, so the ID_ properties can be
    // present.
    monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr)
        throw std::runtime_error("udev monitor cannot be created");
    // The filter goes in before receiving is enabled. The "usb_device" type keeps whole devices
    // and leaves out their interfaces.
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0)
        throw std::runtime_error("udev monitor cannot listen for USB devices");
    // Non-blocking, so neither the read in wait() nor the write in wake() can stall a thread.
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        throw std::runtime_error(std::string("eventfd failed: ") + std::strerror(errno));
}

std::optional<HotplugEvent> UdevHotplugSource::wait(std::chrono::milliseconds timeout)
{
    pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Timeout and poll failure, including an interrupting signal, both come back as none.
    if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    // A wake takes precedence over a device event that is ready at the same time; that event stays
    // queued in the monitor for the next wait().
    if ((fds[1].revents & POLLIN) != 0)
    {
        uint64_t count = 0;
        // One read resets the counter, so several wakes before it end just one wait.
        [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
        return std::nullopt;
    }
    udev_device* device = udev_monitor_receive_device(monitor);
    if (device == nullptr)
        return std::nullopt;
    std::optional<HotplugEvent> event;
    const char* action = udev_device_get_action(device);
    const bool added = action != nullptr && std::strcmp(action, "add") == 0;
    const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
    // Other actions, such as "change" or "bind", give none before the time is up, so none does not
    // prove that the timeout passed.
    if (added || removed)
        if (auto path = pathOf(device))
            event = HotplugEvent{*path, added};
    // The received device is owned here, and the property strings belong to it, so it is released
    // only after the path is built.
    udev_device_unref(device);
    return event;
}

void UdevHotplugSource::wake()
{
    if (wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
}

std::vector<std::wstring> UdevHotplugSource::listPresentPaths()
{
    std::vector<std::wstring> paths;
    udev* ctx = udev_new();
    if (ctx == nullptr)
        return paths;
    udev_enumerate* enumerate = udev_enumerate_new(ctx);
    if (enumerate != nullptr)
    {
        udev_enumerate_add_match_subsystem(enumerate, "usb");
        udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
        {
            udev_device* device = udev_device_new_from_syspath(ctx, udev_list_entry_get_name(entry));
            // A device can be unplugged between the scan and this lookup.
            if (device == nullptr)
                continue;
            auto path = pathOf(device);
            // When the udev properties yield no ids, the device's own sysfs attributes are tried.
            if (!path)
                path = UdevHotplugSource::pathFromProperties(udev_device_get_sysattr_value(device, "idVendor"),
                                                             udev_device_get_sysattr_value(device, "idProduct"),
                                                             nullptr, udev_device_get_sysattr_value(device, "serial"),
                                                             udev_device_get_sysname(device));
            if (path)
                paths.push_back(*path);
            udev_device_unref(device);
        }
        // The list entries belong to the enumeration, so it is released only after the loop.
        udev_enumerate_unref(enumerate);
    }
    udev_unref(ctx);
    return paths;
}

} // namespace NVK
