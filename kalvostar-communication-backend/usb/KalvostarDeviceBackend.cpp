/*
 * Moves messages to and from the unit as memory requests through the driver's audio control calls.
 * Reading and writing a message both end in one shared request routine, which picks the request
 * code, splits the address and turns each kind of failure into an exception.
 */
#include "usb/KalvostarDeviceBackend.h"

#include "nvk/Exceptions.h"
#include "usb/UsbApi.h"

namespace norvik::kalvostar
{

namespace
{
constexpr uint8_t uac1GetMem = 0x85;
constexpr uint8_t uac1SetMem = 0x05;
} // namespace

KalvostarDeviceBackend::KalvostarDeviceBackend(const NVK::INorvikBackendHandler& backendHandler)
    : NorvikDeviceThesyconWinBackend(backendHandler)
{
}

int KalvostarDeviceBackend::getMessageApiVersion(uint32_t& version)
{
    version = 0;
    return 0;
}

int KalvostarDeviceBackend::readMessage(NVK::IMessage& message)
{
    // The raw bytes land in the message's own buffer and are decoded only if at least one arrived.
    const int count = memGet(message.data(), message.getSize(), message.getAddress());
    if (count >= 1)
        message.deserialize();
    return count;
}

int KalvostarDeviceBackend::writeMessage(NVK::IMessage& message)
{
    // Must come first, because memSet sends the buffer that this call fills.
    message.serialize();
    return memSet(message.data(), message.getSize(), message.getAddress());
}

uint8_t KalvostarDeviceBackend::requestCode(bool get) const
{
    // Class 1 has separate codes for the two directions; otherwise one code serves both.
    if (audioClassVersion == 1)
        return get ? uac1GetMem : uac1SetMem;
    return usbApi::uac2MemoryRequest;
}

template <typename Call, typename Buffer>
int KalvostarDeviceBackend::memRequest(Call call, bool get, Buffer buffer, uint16_t length, uint16_t address)
{
    const auto h = usableHandle();
    uint32_t transferred = 0;
    // A missing driver function, a bad status and an empty transfer all count as failure. The
    // address goes out as two bytes: 0x1234 becomes 0x12 and 0x34.
    if (call == nullptr ||
        call(h, usbApi::memoryEntity, requestCode(get), address >> 8, address & 0xFF, buffer, length, &transferred,
             NVK::driver::requestTimeoutMs) != NVK::driver::statusOk ||
        transferred == 0)
        throw NVK::Exceptions::USBBackendException(get ? "THESYCON: MEM GET failed" : "THESYCON: MEM SET failed.");
    return static_cast<int>(transferred);
}

int KalvostarDeviceBackend::memGet(uint8_t* buffer, uint16_t length, uint16_t address)
{
    return memRequest(calls().AudioControlRequestGet, true, buffer, length, address);
}

int KalvostarDeviceBackend::memSet(const uint8_t* buffer, uint16_t length, uint16_t address)
{
    return memRequest(calls().AudioControlRequestSet, false, buffer, length, address);
}

} // namespace norvik::kalvostar
