/*
 * Drives one unit through the driver's call table. open walks the driver's device indexes until an
 * identity matches, then shares the handle through the process-wide holder and keeps a token that
 * shows whether it is still valid. Calls on the open unit fetch the handle through usableHandle,
 * which throws once someone else has closed it. enumerate closes every registered handle, so units
 * must be opened again after it. downloadFirmware works on a device index instead of a handle: it
 * closes the unit, enumerates, loads the image, starts the transfer and polls until it ends or
 * stalls.
 */
#include "nvk/NorvikDeviceThesyconWinBackend.h"

#include "nvk/AsciiText.h"
#include "nvk/ConfigDescriptor.h"
#include "nvk/DriverApiHolder.h"
#include "nvk/DriverSettings.h"
#include "nvk/Exceptions.h"
#include "nvk/UsbDetection.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

namespace NVK
{

namespace
{

// As it is marked noreturn, functions such as open may end with it instead of a return.
[[noreturn]] void fail(const char* text) { throw Exceptions::USBBackendException(text); }

} // namespace

// The handler is cloned because the reference need not outlive the constructor. acquire throws
// when no driver loads, so a constructed back end has a call table.
NorvikDeviceThesyconWinBackend::NorvikDeviceThesyconWinBackend(const INorvikBackendHandler& handler_)
    : handler(handler_.clone()), holder(DriverApiHolder::acquire(handler_.getDriverClsids()))
{
}

NorvikDeviceThesyconWinBackend::~NorvikDeviceThesyconWinBackend() { releaseHandle(); }

const driver::CallTable& NorvikDeviceThesyconWinBackend::calls() const { return holder.calls(); }

// Both the time and the sleeps of a download come from this clock, so replacing it governs the
// polling and the final delay.
void NorvikDeviceThesyconWinBackend::setTiming(Timing t) { timing = std::move(t); }

// A registered handle lives as long as its token is in the map. Without a token the count decides:
// a handle stored at count 3 is void once closeAll has raised it to 4.
bool NorvikDeviceThesyconWinBackend::handleStillValid() const
{
    if (handleToken != 0)
        return holder.isLive(handleToken);
    // Never registered (an open that failed after the match): only an
    // enumeration voids it.
    return holder.enumerationCount() == handleEnumeration;
}

void NorvikDeviceThesyconWinBackend::releaseHandle()
{
    if (handle == 0)
        return;
    // A handle that was already closed by someone else is not closed again:
    // the driver may have handed the same number to another open since.
    if (handleStillValid())
    {
        // Removing the entry kills the token for other back ends that share the handle, so their
        // next usableHandle throws instead of using a closed handle.
        if (handleToken != 0)
            holder.removeHandle(handle);
        calls().CloseDevice(handle);
    }
    handle = 0;
    handleToken = 0;
}

// Returns 0 when nothing is open and throws only for a handle that was voided, so callers that
// need an open unit must test for 0 themselves.
driver::Handle NorvikDeviceThesyconWinBackend::usableHandle()
{
    auto h = handle.load();
    if (h != 0 && !handleStillValid())
    {
        // Clears the handle only if it still holds the value just checked, so one stored meanwhile
        // is not lost.
        handle.compare_exchange_strong(h, 0);
        handleToken = 0;
        fail("THESYCON: Device handle was closed by an enumeration or another user, open the device again");
    }
    return h;
}

int NorvikDeviceThesyconWinBackend::getMessageApiVersion(uint32_t&) { throw Exceptions::NotImplementedException(); }

int NorvikDeviceThesyconWinBackend::readMessage(IMessage&) { throw Exceptions::NotImplementedException(); }

int NorvikDeviceThesyconWinBackend::writeMessage(IMessage&) { throw Exceptions::NotImplementedException(); }

// Success is 4 and failure -1, as in getSampleRate, whereas the buffer size calls return 1 and 0.
// Callers must not treat a nonzero result as success here.
int NorvikDeviceThesyconWinBackend::setSampleRate(uint32_t rate)
{
    return calls().SetSampleRate(usableHandle(), rate) == driver::statusOk ? 4 : -1;
}

int NorvikDeviceThesyconWinBackend::getSampleRate(uint32_t& rate)
{
    return calls().GetCurrentSampleRate(usableHandle(), &rate) == driver::statusOk ? 4 : -1;
}

// Works on ASIO instance 0 and not on this unit's handle, so it does not check that the unit is
// open. The device word from the instance record has to go back to the driver with the new size.
int NorvikDeviceThesyconWinBackend::setBufferSize(uint32_t size)
{
    std::array<uint8_t, driver::asioRecordSize> record{};
    if (calls().GetASIOInstanceInfo(0, record.data()) != driver::statusOk)
        return 0;
    uint32_t deviceWord = 0;
    // memcpy avoids reading a 32-bit value through a pointer into the byte array that may not be
    // aligned for it.
    std::memcpy(&deviceWord, record.data() + driver::asioDeviceWordOffset, sizeof deviceWord);
    return calls().SetASIOBufferPreferredSize(0, deviceWord, size, driver::asioPreferredSizeFlags) == driver::statusOk
               ? 1
               : 0;
}

int NorvikDeviceThesyconWinBackend::getBufferSize(uint32_t& size)
{
    // Cleared first so that a failure leaves 0 and not the caller's old value.
    size = 0;
    std::array<uint8_t, driver::asioRecordSize> record{};
    if (calls().GetASIOInstanceInfo(0, record.data()) != driver::statusOk)
        return 0;
    std::memcpy(&size, record.data() + driver::asioBufferSizeOffset, sizeof size);
    return 1;
}

std::optional<NorvikDeviceID> NorvikDeviceThesyconWinBackend::readIdentity(driver::Handle h)
{
    driver::DeviceProperties props{};
    if (calls().GetDeviceProperties(h, &props) != driver::statusOk)
        return std::nullopt;
    return NorvikDeviceID{static_cast<uint16_t>(props.vendorId), static_cast<uint16_t>(props.productId),
                          toAsciiText(props.serialNumber, driver::textUnits)};
}

// Returns true or throws, never false. A device that cannot be opened or read is passed over, and
// the loop goes on with the next index.
bool NorvikDeviceThesyconWinBackend::open(const NorvikDeviceID& id)
{
    close();

    const uint32_t count = calls().GetDeviceCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        driver::Handle h = 0;
        uint64_t token = 0;
        const bool shared = [&]
        {
            // If a back end already registered this index, its handle is reused rather than
            // opening the device a second time.
            if (const auto entry = holder.find(i))
            {
                h = entry->handle;
                token = entry->token;
                return true;
            }
            return false;
        }();
        if (!shared)
        {
            if (const auto status = calls().OpenDeviceByIndex(i, &h); status != driver::statusOk)
            {
                spdlog::info("OpenDeviceByIndex failed with: Code: {:#x}, {}", status, holder.statusText(status));
                continue;
            }
        }

        const auto identity = readIdentity(h);
        if (!identity || *identity != id)
        {
            // A shared handle belongs to its other users too, so only one opened in this pass is
            // closed.
            if (!shared)
                calls().CloseDevice(h);
            continue;
        }

        // Stored before the descriptor is read, so that a failure below leaves the handle where
        // releaseHandle can close it. A newly opened handle still has token 0 then, and its
        // validity goes by the enumeration count.
        handle = h;
        handleToken = token;
        handleEnumeration = holder.enumerationCount();
        if (handle == 0)
            fail("THESYCON: Not opened");

        std::array<uint8_t, driver::configDescriptorBufferSize> descriptor{};
        uint32_t length = 0;
        const auto status =
            calls().GetUsbConfigDescriptor(handle, descriptor.data(), driver::configDescriptorBufferSize, &length);
        // The driver's length is not trusted beyond the buffer it filled.
        length = std::min<uint32_t>(length, driver::configDescriptorBufferSize);
        // Two bytes are the least a descriptor can have: its own length and its type.
        if (status != driver::statusOk || length < 2)
            fail("THESYCON: Failed reading config descriptors.");

        if (const auto dfu = findDfuInterfaceNumber(descriptor.data(), length))
            dfuInterfaceNumber = *dfu;
        // For a shared handle this returns the existing entry with the same token; a new handle
        // gets a fresh one.
        handleToken = holder.registerHandle(i, handle).token;
        return true;
    }
    fail("THESYCON: Failed to open the device.");
}

bool NorvikDeviceThesyconWinBackend::close()
{
    releaseHandle();
    return true;
}

std::vector<NorvikDeviceID> NorvikDeviceThesyconWinBackend::enumerate(const SupportedDeviceIdList& supported)
{
    // Must come before EnumerateDevices: the map is keyed by device index, and a new enumeration
    // may number the units differently.
    holder.closeAll();
    if (calls().EnumerateDevices() != driver::statusOk)
        fail("THESYCON: Enumeration failed.");

    std::vector<NorvikDeviceID> found;
    const uint32_t count = calls().GetDeviceCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        // These handles serve only to read the identity. They are closed in the same pass and
        // never registered, so enumerating leaves no unit open.
        driver::Handle h = 0;
        if (calls().OpenDeviceByIndex(i, &h) != driver::statusOk)
            continue;
        if (const auto identity = readIdentity(h);
            identity && idListContains(supported, identity->vendorId, identity->productId))
            found.push_back(*identity);
        calls().CloseDevice(h);
    }
    return found;
}

std::vector<NorvikDeviceID> NorvikDeviceThesyconWinBackend::listDevicePaths(const SupportedDeviceIdList& supported)
{
    return listPresentUsbDevices(supported);
}

std::optional<NorvikDeviceInfo> NorvikDeviceThesyconWinBackend::readDeviceInfo()
{
    driver::DeviceProperties props{};
    // An empty result makes NorvikDevice::open throw.
    if (calls().GetDeviceProperties(usableHandle(), &props) != driver::statusOk)
        return std::nullopt;

    NorvikDeviceInfo info;
    info.vendorId = static_cast<uint16_t>(props.vendorId);
    info.productId = static_cast<uint16_t>(props.productId);
    info.serialNumber = toAsciiText(props.serialNumber, driver::textUnits);
    info.manufacturer = toAsciiText(props.manufacturer, driver::textUnits);
    info.product = toAsciiText(props.product, driver::textUnits);

    // The release number holds one decimal digit in each four bits, the top two forming the major
    // version: 0x1234 gives 10 * 1 + 2 = 12, then 3 and 4, so 12.3.4.
    const uint32_t r = props.releaseNumber & 0xFFFF;
    info.releaseVersion.major = static_cast<uint16_t>(10 * ((r >> 12) & 0xF) + ((r >> 8) & 0xF));
    info.releaseVersion.minor = static_cast<uint16_t>((r >> 4) & 0xF);
    info.releaseVersion.patch = static_cast<uint16_t>(r & 0xF);
    info.inDfuMode = isInDfuMode();
    return info;
}

bool NorvikDeviceThesyconWinBackend::isInDfuMode()
{
    if (usableHandle() == 0)
        fail("THESYCON: Not opened");
    // The mode is told from the interface number found by open: a DFU interface numbered 0 means
    // DFU mode, while one numbered 3, behind other interfaces, means APP mode.
    return dfuInterfaceNumber == 0;
}

// False means the unit was already in the wanted mode and nothing was sent. After true the handle
// is gone, and the unit has to be opened again.
bool NorvikDeviceThesyconWinBackend::rebootToMode(bool toDfu)
{
    const auto h = usableHandle();
    if (h == 0)
        fail("THESYCON: Not opened");
    if (isInDfuMode() == toDfu)
        return false;

    uint32_t transferred = 0;
    const uint32_t request = toDfu ? driver::rebootToDfuRequest : driver::rebootToAppRequest;
    const auto status = calls().ClassVendorRequestOut(h, 1, 1, request, dfuInterfaceNumber, 0, 0, nullptr, &transferred,
                                                      driver::requestTimeoutMs);
    if (status != driver::statusOk)
        fail("THESYCON: Sending reset into dfu failed.");
    // The unit restarts after the request, so the old handle is of no more use.
    close();
    return true;
}

// Matches by the supported list and the serial number, not by the product id in id, so a unit that
// shows another product id in DFU mode is still found. The index holds only until the next
// enumeration, so the download must start before one happens. Returns -1 when nothing matches.
int NorvikDeviceThesyconWinBackend::findDownloadIndex(const NorvikDeviceID& id, const SupportedDeviceIdList& supported)
{
    // Makes the driver enumerate afresh; the devices themselves are not needed.
    handler->enumerateDevices({{settings::makerVendorId(), anyProduct}});

    const uint32_t count = calls().GetDeviceCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        driver::Handle h = 0;
        if (const auto status = calls().OpenDeviceByIndex(i, &h); status != driver::statusOk)
        {
            spdlog::info("OpenDeviceByIndex failed with: Code: {:#x}, {}", status, holder.statusText(status));
            continue;
        }
        const auto identity = readIdentity(h);
        uint32_t usbMode = 0;
        // Only whether the mode can be read matters; a unit that fails this is passed over.
        const bool modeRead = calls().GetDeviceUsbMode(h, &usbMode) == driver::statusOk;
        // Closed before the match is decided, so no handle opened here remains when the download
        // starts.
        calls().CloseDevice(h);
        if (identity && modeRead && idListContains(supported, identity->vendorId, identity->productId) &&
            NorvikDeviceID::sameSerialNumber(identity->serialNumber, id.serialNumber))
            return static_cast<int>(i);
    }
    return -1;
}

// Reports failure by returning false rather than throwing, so that downloadFirmware can unload the
// image and end the DFU process before it throws.
bool NorvikDeviceThesyconWinBackend::pollDownload(std::atomic<int>& progress)
{
    // These start values differ from ordinary readings, so the first poll normally counts as a
    // change and starts the stall time.
    uint32_t lastState = ~0u;
    uint32_t lastCurrent = ~0u;
    auto lastChange = timing.clock->now();
    for (;;)
    {
        uint32_t state = 0, current = 0, total = 0, dfuStatus = 0;
        if (const auto status = calls().GetDfuStatus(&state, &current, &total, &dfuStatus); status != driver::statusOk)
        {
            spdlog::info("GetDfuStatus failed {:#x}", status);
            return false;
        }
        // 50 of 200 gives 25. While the driver reports no total, the last value stays and the
        // division by zero is avoided.
        if (total != 0)
            progress = static_cast<int>(static_cast<double>(current) * 100.0 / static_cast<double>(total));
        if (state == driver::dfuStateDone)
            return true;
        if (state == driver::dfuStateFailed)
        {
            spdlog::info("Firmware download failed with {:#x}", dfuStatus);
            return false;
        }

        const auto now = timing.clock->now();
        // A change of either the state or the count restarts the stall time, so a slow download
        // may run on as long as something moves. With a limit of 10 s, a change after 9 s allows
        // another 10 s.
        if (state != lastState || current != lastCurrent)
        {
            lastState = state;
            lastCurrent = current;
            lastChange = now;
        }
        else if (now - lastChange >= timing.stallLimit)
        {
            spdlog::info("Firmware download made no progress for {} ms",
                         std::chrono::duration_cast<std::chrono::milliseconds>(now - lastChange).count());
            return false;
        }
        timing.clock->sleepFor(timing.pollInterval);
    }
}

bool NorvikDeviceThesyconWinBackend::downloadFirmware(const NorvikDeviceID& id, const SupportedDeviceIdList& supported,
                                                      const std::vector<uint8_t>& image, std::atomic<int>& progress,
                                                      bool plainStart)
{
    // Gives up our own handle first, because findDownloadIndex makes the driver enumerate again.
    close();
    progress = 0;

    const int index = findDownloadIndex(id, supported);
    if (index < 0)
        fail("THESYCON: Failed to find the device.");

    if (const auto status = calls().LoadFirmwareImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()), 0);
        status != driver::statusOk)
    {
        spdlog::info("Failed to load firmware {:#x} {}", status, holder.statusText(status));
        fail("THESYCON: Failed to load the FW.");
    }

    // Needed on each path after a successful load. It only logs a failure, so the error or result
    // of the download itself is what the caller sees.
    const auto unload = [this]
    {
        if (const auto status = calls().UnloadFirmwareImage(); status != driver::statusOk)
            spdlog::info("unloadFirmwareImage failed with: Code: {:#x}, {}", status, holder.statusText(status));
    };

    if (const auto status =
            calls().StartDfuDownload(static_cast<uint32_t>(index), 0, plainStart ? 0 : driver::dfuStartFlagsDefault);
        status != driver::statusOk)
    {
        unload();
        fail("THESYCON: Failed to start FW download.");
    }

    const bool succeeded = pollDownload(progress);

    // Cleanup runs in this order after success and failure alike, and the result is judged only
    // afterwards.
    unload();
    if (const auto status = calls().EndDfuProc(); status != driver::statusOk)
        spdlog::info("EndDfuProc failed with: Code: {:#x}, {}", status, holder.statusText(status));

    if (!succeeded)
        fail("THESYCON: FW download failed.");
    // Only a successful download waits here, so the call returns settleDelay after the cleanup.
    timing.clock->sleepFor(timing.settleDelay);
    return true;
}

} // namespace NVK
