#pragma once

#include "norvik/Clock.h"
#include "nvk/INorvikDeviceBackend.h"
#include "nvk/UsbAudioDriverApi.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace NVK
{

class DriverApiHolder;

// The device layer's back end over the USB audio driver's call table. All
// back ends share the one loaded driver and its registry of open handles.
class NorvikDeviceThesyconWinBackend : public INorvikDeviceBackend
{
public:
    // The download's waits; a manual clock in tests.
    struct Timing
    {
        norvik::Clock* clock = &norvik::systemClock();
        std::chrono::milliseconds pollInterval{200};
        std::chrono::milliseconds settleDelay{2000};
        // A unit whose DFU state and progress stay the same this long has stopped.
        std::chrono::milliseconds stallLimit{30000};
    };

    explicit NorvikDeviceThesyconWinBackend(const INorvikBackendHandler& handler);
    ~NorvikDeviceThesyconWinBackend() override;

    int getMessageApiVersion(uint32_t& version) override;
    int readMessage(IMessage& message) override;
    int writeMessage(IMessage& message) override;
    int setSampleRate(uint32_t rate) override;
    int getSampleRate(uint32_t& rate) override;
    int setBufferSize(uint32_t size) override;
    int getBufferSize(uint32_t& size) override;
    bool open(const NorvikDeviceID& id) override;
    bool close() override;
    std::vector<NorvikDeviceID> enumerate(const SupportedDeviceIdList& supported) override;
    std::vector<NorvikDeviceID> listDevicePaths(const SupportedDeviceIdList& supported) override;
    std::optional<NorvikDeviceInfo> readDeviceInfo() override;
    bool downloadFirmware(const NorvikDeviceID& id, const SupportedDeviceIdList& supported,
                          const std::vector<uint8_t>& image, std::atomic<int>& progress, bool plainStart) override;
    bool isInDfuMode() override;
    bool rebootToMode(bool toDfu) override;

    void setTiming(Timing timing);
    uint8_t getDfuInterfaceNumber() const { return dfuInterfaceNumber; }

protected:
    const driver::CallTable& calls() const;
    // The handle to pass to the driver (0 when not opened). Throws when the
    // handle was closed by an enumeration or another back end meanwhile.
    driver::Handle usableHandle();

private:
    std::optional<NorvikDeviceID> readIdentity(driver::Handle h);
    int findDownloadIndex(const NorvikDeviceID& id, const SupportedDeviceIdList& supported);
    bool pollDownload(std::atomic<int>& progress);
    void releaseHandle();
    // False once an enumeration or another back end has closed the handle.
    bool handleStillValid() const;

    // Atomic: the notification worker and the device thread both use the
    // handle, and either may find it stale and drop it.
    std::atomic<driver::Handle> handle{0};
    uint8_t dfuInterfaceNumber = 4;
    std::unique_ptr<INorvikBackendHandler> handler;

    DriverApiHolder& holder;
    std::atomic<uint64_t> handleToken{0};       // 0: not registered (opened privately, or none)
    std::atomic<uint64_t> handleEnumeration{0}; // the holder's enumeration count when an unregistered handle was opened
    Timing timing;
};

} // namespace NVK
