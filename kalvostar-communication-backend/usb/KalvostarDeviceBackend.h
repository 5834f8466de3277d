#pragma once

#include "nvk/NorvikDeviceThesyconWinBackend.h"

namespace norvik::kalvostar
{

// Carries the family's records as audio-class memory requests to entity 0x33.
class KalvostarDeviceBackend : public NVK::NorvikDeviceThesyconWinBackend
{
public:
    explicit KalvostarDeviceBackend(const NVK::INorvikBackendHandler& handler);

    int getMessageApiVersion(uint32_t& version) override;
    int readMessage(NVK::IMessage& message) override;
    int writeMessage(NVK::IMessage& message) override;

    // One memory request each; the bytes transferred, at least 1, or throws.
    virtual int memGet(uint8_t* buffer, uint16_t length, uint16_t address);
    virtual int memSet(const uint8_t* buffer, uint16_t length, uint16_t address);

private:
    uint8_t requestCode(bool get) const;
    template <typename Call, typename Buffer>
    int memRequest(Call call, bool get, Buffer buffer, uint16_t length, uint16_t address);

    uint8_t audioClassVersion = 2;
};

} // namespace norvik::kalvostar
