#pragma once

#include "nvk/INorvikDeviceBackend.h"

#include <atomic>
#include <future>
#include <memory>
#include <optional>

namespace NVK
{

// A unit seen through its back end, with every operation guarded by the
// state of the last open (not opened, APP mode or DFU mode).
// Not thread-safe: callers serialise calls on one object and all opens,
// closes, enumerations and downloads across objects.
class NorvikDevice
{
public:
    NorvikDevice(const NorvikDeviceID& id, const SupportedDeviceIdList& supportedIds,
                 std::unique_ptr<INorvikDeviceBackend> backend);

    virtual bool open(bool allowDfu);
    virtual bool close();
    virtual void requireAppMode();
    virtual int setSampleRate(uint32_t rate);
    virtual int getSampleRate(uint32_t& rate);
    virtual int setBufferSize(uint32_t size);
    virtual int getBufferSize(uint32_t& size);
    virtual int downloadFirmware(const NorvikDeviceFWHolder& firmware);
    // Holder, progress and this device must outlive the future.
    virtual std::future<int> doAsyncFWDownload(const NorvikDeviceFWHolder& firmware, std::atomic<int>& progress);
    virtual bool matches(const NorvikDeviceID& other);
    virtual bool isOlderThan(uint16_t major, uint16_t minor, uint16_t patch);
    virtual ~NorvikDevice();

    NorvikDeviceID getDeviceID() const { return id; }
    std::optional<NorvikDeviceInfo> getDeviceInfo() const;
    int readMessage(IMessage& message);
    int writeMessage(IMessage& message);

private:
    void checkMessageApiVersion(IMessage& message) const;

    std::optional<NorvikDeviceInfo> info;
    NorvikDeviceID id;
    SupportedDeviceIdList supportedIds;
    std::unique_ptr<INorvikDeviceBackend> backend;
};

} // namespace NVK
