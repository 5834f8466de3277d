/*
 * Separates the device classes from the platform through a back end, which gives access to one
 * unit, and a handler, which lists units and creates back ends. NorvikDevice owns a back end and
 * forwards its calls to it, while NorvikDeviceEnumerator asks a handler which units are present
 * and for fresh device objects.
 */
#pragma once

#include "nvk/IMessage.h"
#include "nvk/NorvikDeviceID.h"
#include "nvk/NorvikDeviceInfo.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NVK
{

// NorvikDevice.h includes this header, so the class can only be declared here; that is enough for
// the shared_ptr list below.
class NorvikDevice;

// One device's platform access.
class INorvikDeviceBackend
{
public:
    virtual int getMessageApiVersion(uint32_t& version) = 0;
    virtual int readMessage(IMessage& message) = 0;
    virtual int writeMessage(IMessage& message) = 0;
    virtual int setSampleRate(uint32_t rate) = 0;
    virtual int getSampleRate(uint32_t& rate) = 0;
    virtual int setBufferSize(uint32_t size) = 0;
    virtual int getBufferSize(uint32_t& size) = 0;
    virtual bool open(const NorvikDeviceID& id) = 0;
    virtual bool close() = 0;
    // May void open handles: the Thesycon back end closes every registered handle here, so units
    // have to be opened again afterwards.
    virtual std::vector<NorvikDeviceID> enumerate(const SupportedDeviceIdList& supported) = 0;
    virtual std::vector<NorvikDeviceID> listDevicePaths(const SupportedDeviceIdList& supported) = 0;
    virtual std::optional<NorvikDeviceInfo> readDeviceInfo() = 0;
    // progress is atomic because the download may run on one thread while another reads it.
    virtual bool downloadFirmware(const NorvikDeviceID& id, const SupportedDeviceIdList& supported,
                                  const std::vector<uint8_t>& image, std::atomic<int>& progress, bool plainStart) = 0;
    virtual bool isInDfuMode() = 0;
    virtual bool rebootToMode(bool toDfu) = 0;
    virtual ~INorvikDeviceBackend() = default;
};

// The factory of one family of units.
class INorvikBackendHandler
{
public:
    virtual ~INorvikBackendHandler() = default;
    virtual std::list<std::shared_ptr<NorvikDevice>> enumerateDevices(const SupportedDeviceIdList& supported) = 0;
    virtual std::list<NorvikDeviceID> listPresentDevices(const SupportedDeviceIdList& supported) = 0;
    virtual std::unique_ptr<INorvikDeviceBackend> createBackend() = 0;
    // Lets a back end keep a handler of its own when it was given only a const reference.
    virtual std::unique_ptr<INorvikBackendHandler> clone() const = 0;
    virtual std::vector<std::wstring> getDriverClsids() const = 0;
};

// Base of the family handlers.
class NorvikDeviceBackendHandler : public INorvikBackendHandler
{
};

} // namespace NVK
