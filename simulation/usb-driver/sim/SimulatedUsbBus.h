#pragma once

// Control surface of the simulated USB audio driver library: which units are
// plugged in, and the faults the driver injects. Tests reach the library's
// one bus through the exported NORVIK_SIM_UsbBus().

#include "sim/SimulatedUnit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvik::sim
{

namespace status
{
inline constexpr uint32_t ok = 0;
inline constexpr uint32_t invalidHandle = 0xEE000001;
inline constexpr uint32_t invalidIndex = 0xEE000002;
inline constexpr uint32_t deviceDisconnected = 0xEE000003;
inline constexpr uint32_t notSupported = 0xEE000004;
inline constexpr uint32_t invalidParameter = 0xEE000005;
inline constexpr uint32_t noFirmwareImage = 0xEE000006;
inline constexpr uint32_t noDfuRunning = 0xEE000007;
inline constexpr uint32_t injectedFailure = 0xEE0000FF;
} // namespace status

struct VendorRequest
{
    uint32_t recipient = 0;
    uint32_t requestType = 0;
    uint32_t request = 0;
    uint32_t value = 0;
    uint32_t index = 0;
    uint32_t timeoutMs = 0;
};

class SimulatedUsbBus
{
public:
    virtual ~SimulatedUsbBus() = default;

    virtual std::shared_ptr<SimulatedUnit> plug(const UnitConfig& config) = 0;
    virtual void plugUnit(std::shared_ptr<SimulatedUnit> unit) = 0;
    virtual void unplug(const std::shared_ptr<SimulatedUnit>& unit) = 0;
    virtual std::vector<std::shared_ptr<SimulatedUnit>> units() = 0;

    // Back to a bus with no units, no faults, no handles and default state.
    virtual void reset() = 0;

    // Every later call of the named entry point (without "TUSBAUDIO_")
    // answers this status; ok clears it.
    virtual void setCallStatus(const std::string& call, uint32_t status) = 0;
    // Memory requests report success but transfer nothing.
    virtual void setZeroTransfer(bool on) = 0;
    // GetUsbConfigDescriptor reports this length whatever it wrote.
    virtual void setReportedDescriptorLength(std::optional<uint32_t> length) = 0;

    virtual size_t openHandleCount() = 0;
    virtual std::optional<VendorRequest> lastVendorRequest() = 0;
    virtual uint32_t asioBufferSize() = 0;
    virtual size_t loadedImageSize() = 0;
    // Between a started DFU download and EndDfuProc.
    virtual bool dfuProcedureRunning() = 0;

    // Windows-form device-interface path of a plugged unit.
    virtual std::wstring devicePath(const SimulatedUnit& unit) = 0;
};

} // namespace norvik::sim

extern "C" norvik::sim::SimulatedUsbBus* NORVIK_SIM_UsbBus();
