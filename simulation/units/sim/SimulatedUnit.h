#pragma once

// The device side of one simulated unit, independent of how it is reached
// (simulated USB driver, simulated BLE backend).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace norvik::sim {

enum class DeviceKind
{
    Headphones,
    Transmitter
};

enum class DfuOutcome
{
    Succeed, // progress in four steps, then done; the unit restarts in APP mode
    Fail,    // two polls running, then failed with dfuFailStatus; the unit stays in DFU mode
    Stall    // stops at half the image and reports running for ever
};

struct FirmwareApi
{
    uint16_t major = 1;
    uint16_t minor = 1;
    uint16_t patch = 11;
};

struct UnitConfig
{
    DeviceKind kind = DeviceKind::Headphones;
    uint16_t vendorId = 0xFFF0;
    uint16_t productId = 0x000E;
    std::string serialNumber = "SIM0001";
    std::string manufacturer = "Kalvostar";
    std::string productName = "NVH";
    uint16_t releaseBcd = 0x0111;
    FirmwareApi firmwareApi;
    uint32_t sampleRate = 48000;
    bool hasDfuInterface = true;
    uint8_t dfuInterfaceNumber = 3;
    bool startInDfuMode = false;
    DfuOutcome dfuOutcome = DfuOutcome::Succeed;
    uint32_t dfuFailStatus = 0x0A;
};

struct DfuProgress
{
    uint32_t state = 0;
    uint32_t current = 0;
    uint32_t total = 0;
    uint32_t dfuStatus = 0;
};

class SimulatedUnit
{
public:
    static constexpr uint32_t dfuStateRunning = 4;
    static constexpr uint32_t dfuStateDone = 5;
    static constexpr uint32_t dfuStateFailed = 6;

    explicit SimulatedUnit(UnitConfig config);
    virtual ~SimulatedUnit() = default;

    const UnitConfig& config() const { return cfg; }

    bool inDfuMode() const;
    // Every restart counts: a transport treats the unit as newly attached.
    uint64_t generation() const;
    void rebootInto(bool dfuMode);

    uint32_t sampleRate() const;
    bool setSampleRate(uint32_t rate);
    static bool isSupportedSampleRate(uint32_t rate);

    // The USB configuration descriptor of the current mode.
    std::vector<uint8_t> configurationDescriptor() const;

    void startDfuDownload(const std::vector<uint8_t>& image, uint32_t flags);
    DfuProgress pollDfu();
    std::vector<uint8_t> installedFirmware() const;
    uint32_t lastDfuFlags() const;

    // Memory requests of the transport: a record written to or read from an
    // address of the unit. Answers the number of bytes taken or given.
    virtual size_t memoryWrite(uint16_t address, const uint8_t* bytes, size_t length);
    virtual size_t memoryRead(uint16_t address, uint8_t* buffer, size_t length);

protected:
    mutable std::recursive_mutex mutex;

private:
    UnitConfig cfg;
    bool dfuMode = false;
    uint64_t restarts = 0;
    uint32_t currentSampleRate = 48000;

    std::vector<uint8_t> pendingImage;
    std::vector<uint8_t> firmware;
    uint32_t dfuFlags = 0;
    DfuProgress dfu;
    int dfuPolls = 0;
    bool dfuActive = false;

    std::vector<std::vector<uint8_t>> memory = std::vector<std::vector<uint8_t>>(2);
};

} // namespace norvik::sim
