#include "sim/SimulatedUnit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace norvik::sim {

SimulatedUnit::SimulatedUnit(UnitConfig config)
    : cfg(std::move(config)), dfuMode(cfg.startInDfuMode), currentSampleRate(cfg.sampleRate)
{
}

bool SimulatedUnit::inDfuMode() const
{
    std::lock_guard lock(mutex);
    return dfuMode;
}

uint64_t SimulatedUnit::generation() const
{
    std::lock_guard lock(mutex);
    return restarts;
}

void SimulatedUnit::rebootInto(bool toDfu)
{
    std::lock_guard lock(mutex);
    dfuMode = toDfu;
    ++restarts;
}

uint32_t SimulatedUnit::sampleRate() const
{
    std::lock_guard lock(mutex);
    return currentSampleRate;
}

bool SimulatedUnit::isSupportedSampleRate(uint32_t rate)
{
    constexpr std::array<uint32_t, 6> rates{44100, 48000, 88200, 96000, 176400, 192000};
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

bool SimulatedUnit::setSampleRate(uint32_t rate)
{
    if (!isSupportedSampleRate(rate))
        return false;
    std::lock_guard lock(mutex);
    currentSampleRate = rate;
    return true;
}

std::vector<uint8_t> SimulatedUnit::configurationDescriptor() const
{
    std::lock_guard lock(mutex);
    std::vector<uint8_t> interfaces;
    const auto addInterface = [&interfaces](uint8_t number, uint8_t cls, uint8_t subclass, uint8_t protocol) {
        const uint8_t d[9] = {9, 4, number, 0, 0, cls, subclass, protocol, 0};
        interfaces.insert(interfaces.end(), d, d + 9);
    };
    const auto addDfuFunctional = [&interfaces] {
        const uint8_t d[9] = {9, 0x21, 0x0B, 0xFF, 0x00, 0x00, 0x04, 0x10, 0x01};
        interfaces.insert(interfaces.end(), d, d + 9);
    };

    uint8_t count = 0;
    if (dfuMode)
    {
        addInterface(0, 0xFE, 0x01, 0x02);
        addDfuFunctional();
        count = 1;
    }
    else
    {
        addInterface(0, 0x01, 0x01, 0x20); // audio control
        addInterface(1, 0x01, 0x02, 0x20); // audio streaming
        count = 2;
        if (cfg.hasDfuInterface)
        {
            addInterface(cfg.dfuInterfaceNumber, 0xFE, 0x01, 0x01);
            addDfuFunctional();
            ++count;
        }
    }
    const auto total = static_cast<uint16_t>(9 + interfaces.size());
    interfaces.insert(interfaces.begin(), {9, 2, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8),
                                           count, 1, 0, 0x80, 0xFA});
    return interfaces;
}

void SimulatedUnit::startDfuDownload(const std::vector<uint8_t>& image, uint32_t flags)
{
    std::lock_guard lock(mutex);
    pendingImage = image;
    dfuFlags = flags;
    dfu = DfuProgress{dfuStateRunning, 0, static_cast<uint32_t>(image.size()), 0};
    dfuPolls = 0;
    dfuActive = true;
    // The unit restarts into its loader for the download.
    dfuMode = true;
    ++restarts;
}

DfuProgress SimulatedUnit::pollDfu()
{
    std::lock_guard lock(mutex);
    if (!dfuActive)
        return dfu;
    ++dfuPolls;
    switch (cfg.dfuOutcome)
    {
    case DfuOutcome::Succeed:
        dfu.current = std::min(dfu.total, dfu.current + std::max<uint32_t>(dfu.total / 4, 1));
        if (dfu.current >= dfu.total)
        {
            dfu.state = dfuStateDone;
            firmware = pendingImage;
            dfuActive = false;
            dfuMode = false;
            ++restarts;
        }
        break;
    case DfuOutcome::Fail:
        dfu.current = std::min(dfu.total, dfu.current + std::max<uint32_t>(dfu.total / 4, 1));
        if (dfuPolls > 2)
        {
            dfu.state = dfuStateFailed;
            dfu.dfuStatus = cfg.dfuFailStatus;
            dfuActive = false;
        }
        break;
    case DfuOutcome::Stall:
        dfu.current = dfu.total / 2;
        break;
    }
    return dfu;
}

std::vector<uint8_t> SimulatedUnit::installedFirmware() const
{
    std::lock_guard lock(mutex);
    return firmware;
}

uint32_t SimulatedUnit::lastDfuFlags() const
{
    std::lock_guard lock(mutex);
    return dfuFlags;
}

size_t SimulatedUnit::memoryWrite(uint16_t address, const uint8_t* bytes, size_t length)
{
    std::lock_guard lock(mutex);
    if (address >= memory.size())
        return 0;
    memory[address].assign(bytes, bytes + length);
    return length;
}

size_t SimulatedUnit::memoryRead(uint16_t address, uint8_t* buffer, size_t length)
{
    std::lock_guard lock(mutex);
    if (address >= memory.size())
        return 0;
    const auto n = std::min(length, memory[address].size());
    std::memcpy(buffer, memory[address].data(), n);
    std::memset(buffer + n, 0, length - n);
    return length;
}

} // namespace norvik::sim
