// The simulated USB audio driver: exports the driver's call table and serves
// the simulated units plugged into its bus.

#include "hotplug/Simulated/SimulatedHotplugApi.h"
#include "nvk/UsbAudioDriverApi.h"
#include "nvk/UsbDevicePath.h"
#include "sim/SimulatedUsbBus.h"
#include "usb/UsbApi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <type_traits>

#ifndef NORVIK_SIM_API_MAJOR
// A build may define its own version numbers, which makes TUSBAUDIO_CheckApiVersion accept or
// refuse other callers.
#define NORVIK_SIM_API_MAJOR 5
#endif
#ifndef NORVIK_SIM_API_MINOR
#define NORVIK_SIM_API_MINOR 7
#endif

// C linkage keeps the exported name unmangled, so it can be looked up by its plain text; the
// attribute keeps it visible when the build hides symbols by default.
#define NORVIK_SIM_EXPORT extern "C" __attribute__((visibility("default")))

using NVK::driver::DeviceProperties;
using NVK::driver::Handle;
using NVK::driver::Status;
namespace hotplug = NVK::simulatedHotplug;

namespace norvik::sim
{
namespace
{

// Handed out by TUSBAUDIO_GetASIOInstanceInfo and required back by
// TUSBAUDIO_SetASIOBufferPreferredSize.
constexpr uint32_t asioDeviceWord = 0x51A0D001;
constexpr uint32_t defaultAsioBufferSize = 512;

// The unit's UTF-8 text as the driver reports it: UTF-16, cut to the field
// with its terminating 0. Bytes that are not UTF-8 become U+FFFD.
void copyText(char16_t* target, const std::string& text)
{
    std::u16string units;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of bytes that must follow the lead byte; 4 marks a byte that cannot begin a
        // sequence, such as a stray 0x80. For C3 A9 one byte follows: the lead leaves 3, and 3 <<
        // 6 with 0x29 added is 0xE9.
        const size_t extra = lead < 0x80           ? 0
                             : (lead >> 5) == 0x6  ? 1
                             : (lead >> 4) == 0xE  ? 2
                             : (lead >> 3) == 0x1E ? 3
                                                   : 4;
        char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        // Checked before the loop below, so a sequence cut off at the end of the text is not read
        // past it.
        bool valid = extra < 4 && i + extra < text.size();
        for (size_t k = 1; valid && k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid)
        {
            units.push_back(u'\uFFFD');
            // Only the one byte is skipped, so C3 41 becomes U+FFFD and then A.
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000)
        {
            // U+1F600 leaves 0xF600, which gives the pair D83D and DE00.
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            units.push_back(static_cast<char16_t>(cp));
    }
    // The limit counts UTF-16 units; target must have room for textUnits of them, the final 0
    // included.
    const size_t n = std::min<size_t>(units.size(), NVK::driver::textUnits - 1);
    std::copy_n(units.begin(), n, target);
    target[n] = 0;
}

// Holds the driver's whole state behind one mutex: the attached units, open handles, test settings
// and the DFU procedure. A unit that restarts into new firmware moves from attached to booting and
// back, and while it is there no index or handle reaches it.
class Bus final : public SimulatedUsbBus
{
public:
    struct OpenEntry
    {
        std::shared_ptr<SimulatedUnit> unit;
        // The unit's generation at the time of opening; unitFor refuses the handle once the unit
        // has moved on.
        uint64_t generation = 0;
    };

    // Recursive because a restart can begin inside an entry point that holds the lock: a reboot
    // request runs the unit's observer on the same thread, and the observer locks again.
    std::recursive_mutex mutex;
    // The position here is the device index of the driver's calls, so removing a unit shifts those
    // after it.
    std::vector<std::shared_ptr<SimulatedUnit>> attached;
    std::map<Handle, OpenEntry> handles;
    // Counts up and is not set back by reset, so an old handle does not come to mean another
    // device.
    Handle nextHandle = 0x100;
    std::map<std::string, Status> forced;
    // Data still moves; just the reported count becomes 0.
    bool zeroTransfer = false;
    std::optional<uint32_t> reportedDescriptorLength;
    uint32_t bufferSize = defaultAsioBufferSize;
    std::optional<std::vector<uint8_t>> image;
    // Held until TUSBAUDIO_EndDfuProc, a new start or a reset, so the status of a unit unplugged
    // meanwhile can still be polled.
    std::shared_ptr<SimulatedUnit> dfuUnit;
    std::optional<VendorRequest> vendorRequest;

    std::shared_ptr<SimulatedUnit> plug(const UnitConfig& config) override
    {
        auto unit = std::make_shared<SimulatedUnit>(config);
        plugUnit(unit);
        return unit;
    }

    void plugUnit(std::shared_ptr<SimulatedUnit> unit) override
    {
        std::lock_guard lock(mutex);
        // The unit stores this observer, so a shared_ptr in the capture would form a cycle and
        // keep the unit alive for good.
        std::weak_ptr<SimulatedUnit> weak = unit;
        unit->setRestartObserver(
            [this, weak]
            {
                if (auto u = weak.lock())
                {
                    std::lock_guard guard(mutex);
                    const auto at = std::find(attached.begin(), attached.end(), u);
                    if (at == attached.end())
                        return;
                    // An ordinary restart is a departure and an arrival in a row. The unit keeps
                    // its index, while handles opened before fail on the generation.
                    emit(*u, false);
                    if (u->takeSlowRestart())
                    {
                        // Booting new firmware: off the bus until a listing
                        // or an enumeration has seen it gone (see announceReturns).
                        attached.erase(at);
                        booting.push_back({u, Stage::gone});
                        return;
                    }
                    emit(*u, true);
                }
            });
        attached.push_back(unit);
        emit(*unit, true);
    }

    void unplug(const std::shared_ptr<SimulatedUnit>& unit) override
    {
        std::lock_guard lock(mutex);
        // A booting unit is not in attached, so it is removed here; otherwise a later enumeration
        // would bring the unplugged unit back.
        booting.erase(std::remove_if(booting.begin(), booting.end(), [&](const Booting& b) { return b.unit == unit; }),
                      booting.end());
        const auto it = std::find(attached.begin(), attached.end(), unit);
        if (it == attached.end())
            return;
        attached.erase(it);
        unit->setRestartObserver({});
        emit(*unit, false);
    }

    // Listeners only queue what they hear, so they are called under the lock.
    void emit(const SimulatedUnit& unit, bool arrived)
    {
        const auto path = devicePath(unit);
        // The path is valid during the callback alone. A listener must not add or remove listeners
        // from within it, as that would change the vector under this loop.
        for (const auto& [callback, context] : listeners)
            callback(context, path.c_str(), arrived ? 1 : 0);
    }

    std::vector<std::pair<hotplug::EventCallback, void*>> listeners;

    // Units restarting into new firmware: gone, then announced back, then due
    // to be found by the next enumeration.
    enum class Stage
    {
        gone,
        announced,
        due
    };
    struct Booting
    {
        std::shared_ptr<SimulatedUnit> unit;
        Stage stage = Stage::gone;
    };
    std::vector<Booting> booting;

    // The first listing or enumeration after such a restart finds the unit
    // gone and announces its return (a listing counts: the program does not
    // enumerate when the listing shows no change). Announced by a listing, the
    // unit is due once a listing shows it; by an enumeration, at the next one.
    void announceReturns(bool byEnumeration)
    {
        for (auto& b : booting)
        {
            if (b.stage == Stage::gone)
            {
                b.stage = byEnumeration ? Stage::due : Stage::announced;
                emit(*b.unit, true);
            }
        }
    }

    void advanceBooting()
    {
        // Due units are attached before gone ones become due in announceReturns. In the other
        // order a gone unit would be back in the same enumeration that should miss it. So the
        // first enumeration announces the unit and the second attaches it, at the end of the list.
        for (auto it = booting.begin(); it != booting.end();)
        {
            if (it->stage == Stage::due)
            {
                attached.push_back(it->unit);
                it = booting.erase(it);
            }
            else
                ++it;
        }
        announceReturns(true);
    }

    std::vector<std::shared_ptr<SimulatedUnit>> units() override
    {
        std::lock_guard lock(mutex);
        return attached;
    }

    void reset() override
    {
        std::lock_guard lock(mutex);
        // The units may outlive the bus's hold on them, so their observers are detached first. No
        // departure events are sent, and the listeners stay registered.
        for (auto& unit : attached)
            unit->setRestartObserver({});
        attached.clear();
        booting.clear();
        handles.clear();
        forced.clear();
        zeroTransfer = false;
        reportedDescriptorLength.reset();
        bufferSize = defaultAsioBufferSize;
        image.reset();
        dfuUnit.reset();
        vendorRequest.reset();
    }

    void setCallStatus(const std::string& call, uint32_t s) override
    {
        std::lock_guard lock(mutex);
        if (s == status::ok)
            forced.erase(call);
        else
            forced[call] = s;
    }

    void setZeroTransfer(bool on) override
    {
        std::lock_guard lock(mutex);
        zeroTransfer = on;
    }

    void setReportedDescriptorLength(std::optional<uint32_t> length) override
    {
        std::lock_guard lock(mutex);
        reportedDescriptorLength = length;
    }

    size_t openHandleCount() override
    {
        std::lock_guard lock(mutex);
        return handles.size();
    }

    std::optional<VendorRequest> lastVendorRequest() override
    {
        std::lock_guard lock(mutex);
        return vendorRequest;
    }

    uint32_t asioBufferSize() override
    {
        std::lock_guard lock(mutex);
        return bufferSize;
    }

    size_t loadedImageSize() override
    {
        std::lock_guard lock(mutex);
        return image ? image->size() : 0;
    }

    bool dfuProcedureRunning() override
    {
        std::lock_guard lock(mutex);
        return dfuUnit != nullptr;
    }

    std::wstring devicePath(const SimulatedUnit& unit) override
    {
        const auto& c = unit.config();
        return NVK::makeUsbDevicePath(c.vendorId, c.productId, c.serialNumber);
    }

    std::optional<Status> forcedStatus(const char* call)
    {
        const auto it = forced.find(call);
        if (it == forced.end())
            return std::nullopt;
        return it->second;
    }

    // The unit behind a handle, or the status that explains why there is none.
    Status unitFor(Handle h, std::shared_ptr<SimulatedUnit>& unit)
    {
        const auto it = handles.find(h);
        if (it == handles.end())
            return status::invalidHandle;
        const auto& e = it->second;
        // Either the unit has left the bus or it restarted since the handle was opened. The handle
        // remains in the map, so it still counts as open until it is closed or an enumeration
        // clears it.
        if (std::find(attached.begin(), attached.end(), e.unit) == attached.end() ||
            e.unit->generation() != e.generation)
            return status::deviceDisconnected;
        unit = e.unit;
        return status::ok;
    }
};

Bus& bus()
{
    static Bus instance;
    return instance;
}

// Declares b and a lock that lasts to the end of the calling function, so it must stand at the top
// and once. A forced status returns before arguments are checked or state changes. Names are given
// without the TUSBAUDIO_ prefix, as setCallStatus must give them.
#define SIM_ENTRY(name)                                                                                                \
    auto& b = bus();                                                                                                   \
    std::lock_guard lock(b.mutex);                                                                                     \
    if (const auto f = b.forcedStatus(name))                                                                           \
        return *f;

// An entry point on the unit behind a handle: `unit` is that unit.
#define SIM_UNIT_ENTRY(name, handle)                                                                                   \
    SIM_ENTRY(name);                                                                                                   \
    std::shared_ptr<SimulatedUnit> unit;                                                                               \
    if (const auto s = b.unitFor(handle, unit); s != status::ok)                                                       \
        return s;

} // namespace
} // namespace norvik::sim

using namespace norvik::sim;

// The bus is a static object and stays owned by the driver; the caller must not delete it.
NORVIK_SIM_EXPORT norvik::sim::SimulatedUsbBus* NORVIK_SIM_UsbBus() { return &bus(); }

NORVIK_SIM_EXPORT int NORVIK_SIM_AddHotplugListener(hotplug::EventCallback callback, void* context)
{
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    b.listeners.emplace_back(callback, context);
    return 1;
}

NORVIK_SIM_EXPORT void NORVIK_SIM_RemoveHotplugListener(void* context)
{
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    // The context alone is the key: all listeners registered with it go, whatever their callback.
    b.listeners.erase(std::remove_if(b.listeners.begin(), b.listeners.end(),
                                     [context](const auto& l) { return l.second == context; }),
                      b.listeners.end());
}

NORVIK_SIM_EXPORT void NORVIK_SIM_ListDevicePaths(hotplug::PathCallback callback, void* context)
{
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    for (const auto& unit : b.attached)
        callback(context, b.devicePath(*unit).c_str());
    // A restarting unit whose return was announced is present to the system
    // already; the driver takes it up at its next enumeration.
    for (auto& booting : b.booting)
    {
        if (booting.stage != Bus::Stage::gone)
        {
            booting.stage = Bus::Stage::due;
            callback(context, b.devicePath(*booting.unit).c_str());
        }
    }
    // Comes after the listing, so a unit just gone is missing from this list and its arrival event
    // follows. When listings lead, the first announces the unit, the second shows it, and the
    // enumeration after that attaches it.
    b.announceReturns(false);
}

static_assert(std::is_same_v<decltype(&NORVIK_SIM_AddHotplugListener), hotplug::AddListenerFn>);
static_assert(std::is_same_v<decltype(&NORVIK_SIM_RemoveHotplugListener), hotplug::RemoveListenerFn>);
static_assert(std::is_same_v<decltype(&NORVIK_SIM_ListDevicePaths), hotplug::ListPathsFn>);

NORVIK_SIM_EXPORT int TUSBAUDIO_CheckApiVersion(uint32_t major, uint32_t minor)
{
    // With 5.7 built in, 5.3 is accepted, while 5.8 and 4.7 are refused.
    return major == NORVIK_SIM_API_MAJOR && minor <= NORVIK_SIM_API_MINOR ? 1 : 0;
}

NORVIK_SIM_EXPORT const char* TUSBAUDIO_StatusCodeStringA(Status s)
{
    switch (s)
    {
    case status::ok:
        return "TSTATUS_SUCCESS";
    case status::invalidHandle:
        return "TSTATUS_INVALID_HANDLE";
    case status::invalidIndex:
        return "TSTATUS_INVALID_INDEX";
    case status::deviceDisconnected:
        return "TSTATUS_DEVICE_DISCONNECTED";
    case status::notSupported:
        return "TSTATUS_NOT_SUPPORTED";
    case status::invalidParameter:
        return "TSTATUS_INVALID_PARAMETER";
    case status::noFirmwareImage:
        return "TSTATUS_NO_FIRMWARE_IMAGE";
    case status::noDfuRunning:
        return "TSTATUS_NO_DFU_RUNNING";
    case status::injectedFailure:
        return "TSTATUS_INJECTED_FAILURE";
    default:
        return "TSTATUS_UNKNOWN";
    }
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_EnumerateDevices()
{
    SIM_ENTRY("EnumerateDevices");
    // Earlier indices and handles are void after an enumeration.
    b.handles.clear();
    // May add units at the end of attached, so the device count has to be read again after this.
    b.advanceBooting();
    return status::ok;
}

NORVIK_SIM_EXPORT uint32_t TUSBAUDIO_GetDeviceCount()
{
    auto& b = bus();
    std::lock_guard lock(b.mutex);
    // Units in booting are not counted, and no forced status applies, as the result is a count.
    return static_cast<uint32_t>(b.attached.size());
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_OpenDeviceByIndex(uint32_t index, Handle* handle)
{
    SIM_ENTRY("OpenDeviceByIndex");
    // A null handle pointer gets the same status as a bad index.
    if (handle == nullptr || index >= b.attached.size())
        return status::invalidIndex;
    const auto& unit = b.attached[index];
    const Handle h = b.nextHandle++;
    b.handles[h] = Bus::OpenEntry{unit, unit->generation()};
    *handle = h;
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_CloseDevice(Handle handle)
{
    SIM_ENTRY("CloseDevice");
    // Looks at the map alone, so a handle to an unplugged unit still closes with ok. A forced
    // status leaves it open.
    return b.handles.erase(handle) == 1 ? status::ok : status::invalidHandle;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetDeviceProperties(Handle handle, DeviceProperties* props)
{
    SIM_UNIT_ENTRY("GetDeviceProperties", handle);
    const auto& c = unit->config();
    std::memset(props, 0, sizeof *props);
    props->vendorId = c.vendorId;
    props->productId = c.productId;
    props->releaseNumber = c.releaseBcd;
    copyText(props->serialNumber, c.serialNumber);
    copyText(props->manufacturer, c.manufacturer);
    copyText(props->product, c.productName);
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetDeviceUsbMode(Handle handle, uint32_t* mode)
{
    SIM_UNIT_ENTRY("GetDeviceUsbMode", handle);
    *mode = unit->inDfuMode() ? 1 : 0;
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetUsbConfigDescriptor(Handle handle, uint8_t* buffer, uint32_t bufferSize,
                                                          uint32_t* length)
{
    SIM_UNIT_ENTRY("GetUsbConfigDescriptor", handle);
    const auto descriptor = unit->configurationDescriptor();
    // A short buffer is not an error: a 300-byte descriptor and a 9-byte buffer give 9 bytes and a
    // length of 9, unless a test set another length to report.
    const auto n = std::min<size_t>(descriptor.size(), bufferSize);
    std::memcpy(buffer, descriptor.data(), n);
    *length = b.reportedDescriptorLength.value_or(static_cast<uint32_t>(n));
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetCurrentSampleRate(Handle handle, uint32_t* rate)
{
    SIM_UNIT_ENTRY("GetCurrentSampleRate", handle);
    if (unit->inDfuMode())
        return status::notSupported;
    *rate = unit->sampleRate();
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_SetSampleRate(Handle handle, uint32_t rate)
{
    SIM_UNIT_ENTRY("SetSampleRate", handle);
    if (unit->inDfuMode())
        return status::notSupported;
    return unit->setSampleRate(rate) ? status::ok : status::invalidParameter;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetASIOInstanceInfo(uint32_t instance, uint8_t* record)
{
    SIM_ENTRY("GetASIOInstanceInfo");
    if (instance != 0)
        return status::invalidIndex;
    std::memset(record, 0, NVK::driver::asioRecordSize);
    std::memcpy(record + NVK::driver::asioDeviceWordOffset, &asioDeviceWord, 4);
    std::memcpy(record + NVK::driver::asioBufferSizeOffset, &b.bufferSize, 4);
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_SetASIOBufferPreferredSize(uint32_t instance, uint32_t deviceWord, uint32_t size,
                                                              uint32_t flags)
{
    SIM_ENTRY("SetASIOBufferPreferredSize");
    // The caller must return the device word it read; there is one instance, 0, whether or not
    // units are attached.
    if (instance != 0 || deviceWord != asioDeviceWord || flags != NVK::driver::asioPreferredSizeFlags || size == 0)
        return status::invalidParameter;
    b.bufferSize = size;
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_ClassVendorRequestOut(Handle handle, uint32_t recipient, uint32_t requestType,
                                                         uint32_t request, uint32_t value, uint32_t index,
                                                         uint32_t length, const uint8_t*, uint32_t* transferred,
                                                         uint32_t timeoutMs)
{
    SIM_UNIT_ENTRY("ClassVendorRequestOut", handle);
    // Recorded before the checks, so lastVendorRequest also shows refused requests, though not
    // those stopped by a forced status or a bad handle.
    b.vendorRequest = VendorRequest{recipient, requestType, request, value, index, timeoutMs};
    if (transferred != nullptr)
        *transferred = 0;
    const auto& c = unit->config();
    const bool dfu = unit->inDfuMode();
    if (!dfu && !c.hasDfuInterface)
        return status::notSupported;
    const uint32_t dfuInterface = dfu ? 0 : c.dfuInterfaceNumber;
    if (recipient != 1 || requestType != 1 || value != dfuInterface || length != 0)
        return status::invalidParameter;
    // Each request is valid in one direction: asking a unit in DFU mode to enter it again is
    // refused. A reboot makes the handle used here stale, so the caller has to open the unit
    // again.
    if (request == NVK::driver::rebootToDfuRequest && !dfu)
        unit->rebootInto(true);
    else if (request == NVK::driver::rebootToAppRequest && dfu)
        unit->rebootInto(false);
    else
        return status::invalidParameter;
    return status::ok;
}

namespace
{
// Serves both directions; a non-null readBuffer selects the read. It looks up the unit itself in
// place of SIM_UNIT_ENTRY so that transferred is already 0 when the handle is refused.
Status memoryRequest(const char* name, Handle handle, uint32_t entity, uint32_t request, uint32_t cs, uint32_t channel,
                     uint8_t* readBuffer, const uint8_t* writeBuffer, uint32_t length, uint32_t* transferred)
{
    SIM_ENTRY(name);
    if (transferred != nullptr)
        *transferred = 0;
    std::shared_ptr<SimulatedUnit> unit;
    if (const auto s = b.unitFor(handle, unit); s != status::ok)
        return s;
    if (unit->inDfuMode())
        return status::notSupported;
    if (entity != norvik::kalvostar::usbApi::memoryEntity || request != norvik::kalvostar::usbApi::uac2MemoryRequest ||
        transferred == nullptr)
        return status::invalidParameter;
    // cs is the high byte and channel the low one: cs 1 and channel 2 address 0x0102.
    const auto address = static_cast<uint16_t>((cs << 8) | channel);
    const size_t n = readBuffer != nullptr ? unit->memoryRead(address, readBuffer, length)
                                           : unit->memoryWrite(address, writeBuffer, length);
    *transferred = b.zeroTransfer ? 0 : static_cast<uint32_t>(n);
    return status::ok;
}
} // namespace

NORVIK_SIM_EXPORT Status TUSBAUDIO_AudioControlRequestGet(Handle handle, uint32_t entity, uint32_t request, uint32_t cs,
                                                          uint32_t channel, uint8_t* buffer, uint32_t length,
                                                          uint32_t* transferred, uint32_t)
{
    return memoryRequest("AudioControlRequestGet", handle, entity, request, cs, channel, buffer, nullptr, length,
                         transferred);
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_AudioControlRequestSet(Handle handle, uint32_t entity, uint32_t request, uint32_t cs,
                                                          uint32_t channel, const uint8_t* buffer, uint32_t length,
                                                          uint32_t* transferred, uint32_t)
{
    return memoryRequest("AudioControlRequestSet", handle, entity, request, cs, channel, nullptr, buffer, length,
                         transferred);
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_LoadFirmwareImageFromBuffer(const uint8_t* data, uint32_t length, uint32_t)
{
    SIM_ENTRY("LoadFirmwareImageFromBuffer");
    // Copied, so the caller may free its buffer; an image loaded before is replaced.
    b.image.emplace(data, data + length);
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_StartDfuDownload(uint32_t index, uint32_t, uint32_t flags)
{
    SIM_ENTRY("StartDfuDownload");
    if (!b.image)
        return status::noFirmwareImage;
    if (index >= b.attached.size())
        return status::invalidIndex;
    // Found by index, so no open handle is needed. The unit stays the polled one after its
    // download is done, and dfuProcedureRunning reports true until the procedure is ended.
    b.dfuUnit = b.attached[index];
    b.dfuUnit->startDfuDownload(*b.image, flags);
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_GetDfuStatus(uint32_t* state, uint32_t* current, uint32_t* total,
                                                uint32_t* dfuStatus)
{
    SIM_ENTRY("GetDfuStatus");
    if (!b.dfuUnit)
        return status::noDfuRunning;
    const auto p = b.dfuUnit->pollDfu();
    *state = p.state;
    *current = p.current;
    *total = p.total;
    *dfuStatus = p.dfuStatus;
    return status::ok;
}

NORVIK_SIM_EXPORT Status TUSBAUDIO_UnloadFirmwareImage()
{
    SIM_ENTRY("UnloadFirmwareImage");
    if (!b.image)
        return status::noFirmwareImage;
    // Leaves a started procedure in place, since dfuUnit is separate.
    b.image.reset();
    return status::ok;
}

#ifndef NORVIK_SIM_OMIT_END_DFU_PROC
// Defining NORVIK_SIM_OMIT_END_DFU_PROC leaves this export out, which gives a driver without it.
// Ending when nothing runs is no error.
NORVIK_SIM_EXPORT Status TUSBAUDIO_EndDfuProc()
{
    SIM_ENTRY("EndDfuProc");
    b.dfuUnit.reset();
    return status::ok;
}
#endif
