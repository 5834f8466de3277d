/*
 * Guards a unit's back end by what the last open found. open stores the device info, and later
 * calls go by it: settings and messages need it to be present and not in DFU mode, while version
 * queries only need it to be present. close drops the info, which makes those calls throw until
 * the next open. Downloads need no prior open; they close the unit themselves and pass its id to
 * the back end.
 */
#include "nvk/NorvikDevice.h"

#include "nvk/Exceptions.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace NVK
{

NorvikDevice::NorvikDevice(const NorvikDeviceID& id_, const SupportedDeviceIdList& supportedIds_,
                           std::unique_ptr<INorvikDeviceBackend> backend_)
    : id(id_), supportedIds(supportedIds_), backend(std::move(backend_))
{
}

NorvikDevice::~NorvikDevice()
{
    info.reset();
    if (backend)
        backend->close();
}

// If it throws because DFU mode is not allowed, info stays set, so requireAppMode still refuses
// and getDeviceInfo still answers until close.
bool NorvikDevice::open(bool allowDfu)
{
    const bool result = backend->open(id);

    info = backend->readDeviceInfo();
    if (!info)
        throw Exceptions::USBBackendException("Failed to read device info");

    if (!info->inDfuMode)
    {
        try
        {
            // Starts from the version readDeviceInfo gave, and info changes only after the call
            // returns. A USBBackendException therefore leaves that version in place and the unit
            // open.
            uint32_t version = info->messageApiVersion;
            backend->getMessageApiVersion(version);
            info->messageApiVersion = version;
        }
        catch (const Exceptions::USBBackendException&)
        {
            spdlog::info("NorvikDevice::open, failed to read API version");
        }
        return result;
    }

    if (!allowDfu)
        throw Exceptions::USBBackendException("Device in DFU mode");
    return result;
}

bool NorvikDevice::close()
{
    info.reset();
    return backend->close();
}

void NorvikDevice::requireAppMode()
{
    if (!info || info->inDfuMode)
        throw std::runtime_error("Device must be opened in APP mode.");
}

int NorvikDevice::setSampleRate(uint32_t rate)
{
    requireAppMode();
    return backend->setSampleRate(rate);
}

int NorvikDevice::getSampleRate(uint32_t& rate)
{
    requireAppMode();
    return backend->getSampleRate(rate);
}

int NorvikDevice::setBufferSize(uint32_t size)
{
    requireAppMode();
    return backend->setBufferSize(size);
}

int NorvikDevice::getBufferSize(uint32_t& size)
{
    requireAppMode();
    return backend->getBufferSize(size);
}

int NorvikDevice::downloadFirmware(const NorvikDeviceFWHolder& firmware)
{
    // The info is dropped here, so the device must be opened again after the download.
    close();
    std::atomic<int> progress{0};
    return backend->downloadFirmware(id, supportedIds, firmware.image, progress, true) ? 1 : 0;
}

std::future<int> NorvikDevice::doAsyncFWDownload(const NorvikDeviceFWHolder& firmware, std::atomic<int>& progress)
{
    // The close runs on the calling thread before the task starts. An exception in the download is
    // kept in the future and rethrown by get(), and destroying the future waits for the task to
    // end.
    close();
    return std::async(std::launch::async, [this, &firmware, &progress]
                      { return backend->downloadFirmware(id, supportedIds, firmware.image, progress, true) ? 1 : 0; });
}

// Checks the other unit against the supported list, not against this unit's own id, so two
// different units of a supported product both match.
bool NorvikDevice::matches(const NorvikDeviceID& other)
{
    return idListContains(supportedIds, other.vendorId, other.productId);
}

bool NorvikDevice::isOlderThan(uint16_t major, uint16_t minor, uint16_t patch)
{
    if (!info)
        throw std::runtime_error("Device must be opened first.");
    const auto& v = info->firmwareVersion;
    // The first part that differs decides: 1.9.5 is older than 1.10.0 because 9 < 10. Equal
    // versions are not older.
    if (v.major != major)
        return v.major < major;
    if (v.minor != minor)
        return v.minor < minor;
    return v.patch < patch;
}

std::optional<NorvikDeviceInfo> NorvikDevice::getDeviceInfo() const
{
    if (!info)
        throw std::runtime_error("Device must be opened first.");
    return info;
}

// Reads info without a check, so callers must run requireAppMode first. Only the low 16 bits of
// the device's version count: 0x00010002 accepts a message of version 2.
void NorvikDevice::checkMessageApiVersion(IMessage& message) const
{
    if (static_cast<uint16_t>(message.getApiVersion()) != static_cast<uint16_t>(info->messageApiVersion))
        throw std::invalid_argument("Message API version not supported by the device.");
}

int NorvikDevice::readMessage(IMessage& message)
{
    // The state is checked before the message, so an unopened unit gives the APP mode error
    // whatever the message is.
    requireAppMode();
    if (!message.isReadable())
        throw std::invalid_argument("Message is not readable.");
    checkMessageApiVersion(message);
    return backend->readMessage(message);
}

int NorvikDevice::writeMessage(IMessage& message)
{
    requireAppMode();
    if (!message.isWritable())
        throw std::invalid_argument("Message is not writable.");
    checkMessageApiVersion(message);
    return backend->writeMessage(message);
}

} // namespace NVK
