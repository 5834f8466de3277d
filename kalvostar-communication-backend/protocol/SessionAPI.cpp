#include "protocol/SessionAPI.h"

#include "protocol/SharedParams.h"
#include "protocol/ValuePacking.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace norvik::kalvostar
{

namespace
{
std::span<uint8_t> viewOf(std::optional<std::vector<uint8_t>>& bytes)
{
    return bytes ? std::span<uint8_t>(*bytes) : std::span<uint8_t>();
}

bool allZero(const std::vector<uint8_t>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

std::unique_lock<std::mutex> lockIfAny(std::mutex* mutex)
{
    return mutex != nullptr ? std::unique_lock<std::mutex>(*mutex) : std::unique_lock<std::mutex>();
}
} // namespace

//==============================================================================
SessionAPI::SessionAPI(std::unique_ptr<Impl> session) : impl(std::move(session)) {}

bool SessionAPI::isUsbPresent() const { return impl != nullptr && impl->isUsbPresent(); }

//==============================================================================
ParamValue SessionAPI::Param::Impl::get() const
{
    const auto lock = lockIfAny(bytesLock);
    return unpackValue(*descriptor, current);
}

void SessionAPI::Param::Impl::set(const ParamValue& value)
{
    const auto lock = lockIfAny(bytesLock);
    packValue(*descriptor, value, write);
}

void SessionAPI::Param::Impl::storeValue(const ParamValue& value)
{
    const auto lock = lockIfAny(bytesLock);
    packValue(*descriptor, value, stored);
}

SessionAPI::Param::Param(std::shared_ptr<Impl> handle) : impl(std::move(handle)) {}

ParamValue SessionAPI::Param::get() const { return impl->get(); }
void SessionAPI::Param::set(ParamValue value) { impl->set(value); }
void SessionAPI::Param::storeValue(ParamValue value) { impl->storeValue(value); }

void SessionAPI::Param::setCurrentValue(ParamValue value)
{
    const auto lock = lockIfAny(impl->bytesLock);
    packValue(*impl->descriptor, value, impl->current);
}

void SessionAPI::Param::requestRead()
{
    const auto lock = lockIfAny(impl->bytesLock);
    *impl->readRequested = 1;
}

void SessionAPI::Param::setPendingWrite(bool pending)
{
    const auto lock = lockIfAny(impl->bytesLock);
    *impl->pendingWrite = pending ? 1 : 0;
}

bool SessionAPI::Param::hasChanged() const
{
    const auto lock = lockIfAny(impl->bytesLock);
    return isReadable() &&
           !std::equal(impl->current.begin(), impl->current.end(), impl->previous.begin(), impl->previous.end());
}

bool SessionAPI::Param::isReadable() const { return !impl->current.empty() && !impl->previous.empty(); }
const std::string& SessionAPI::Param::getName() const { return impl->name; }
const PackedStructView& SessionAPI::Param::getDescriptor() const { return *impl->descriptor; }

//==============================================================================
ReturnValue SessionAPI::VersionImpl::waitUntilReady(SessionAPI::Impl&, IKalvostarDevice&) { return ReturnValue::Ok; }
void SessionAPI::VersionImpl::startNotifications(SessionAPI::Impl&, IKalvostarDevice&) {}
void SessionAPI::VersionImpl::startMonitoring(SessionAPI::Impl&, IKalvostarDevice&) {}
void SessionAPI::VersionImpl::readDeviceSettings(SessionAPI::Impl&, IKalvostarDevice&) {}
void SessionAPI::VersionImpl::factoryReset(SessionAPI::Impl&, IKalvostarDevice&) {}
void SessionAPI::VersionImpl::onNotification(SessionAPI::Impl&, IDownloadUploadEventListener*, const uint8_t*,
                                             std::size_t, IKalvostarDeviceNotificationsListener*)
{
}
std::string SessionAPI::VersionImpl::identify(SessionAPI::Impl&, IKalvostarDevice&) { return {}; }
bool SessionAPI::VersionImpl::setUwbConfig(SessionAPI::Impl&, IKalvostarDevice&, const std::string&) { return false; }
void SessionAPI::VersionImpl::identifyOff(SessionAPI::Impl&, IKalvostarDevice&) {}
void SessionAPI::VersionImpl::setUwbRegion(SessionAPI::Impl&, IKalvostarDevice&, int, int) {}
void SessionAPI::VersionImpl::setMeters(SessionAPI::Impl&, IKalvostarDevice&, bool) {}
bool SessionAPI::VersionImpl::probeResponsive(SessionAPI::Impl&, IKalvostarDevice&) { return true; }

//==============================================================================
SessionAPI::Impl::Message::Message(const PackedStructView* d, std::vector<uint8_t>* b) noexcept
    : descriptor(d), buffer(b)
{
}

uint8_t SessionAPI::Impl::Message::getKind() const { return descriptor->kind(); }
bool SessionAPI::Impl::Message::isReadable() const { return descriptor->readable(); }
bool SessionAPI::Impl::Message::isWritable() const { return descriptor->writable(); }
uint8_t SessionAPI::Impl::Message::getFlag3() const { return descriptor->flag3(); }
std::size_t SessionAPI::Impl::Message::getSize() const { return buffer->size(); }
const uint8_t* SessionAPI::Impl::Message::data() const { return buffer->data(); }
uint8_t* SessionAPI::Impl::Message::data() { return buffer->data(); }
std::string_view SessionAPI::Impl::Message::getName() const { return descriptor->name; }
char SessionAPI::Impl::Message::getTypeLetter() const { return descriptor->typeLetter(); }

//==============================================================================
SessionAPI::Impl::Impl(std::span<const PackedStructView> table, const std::map<int, std::string_view>& ids, bool usb,
                       std::shared_ptr<SessionAPI::VersionImpl> version)
    : paramIds(ids), usbPresent(usb), versionImpl(std::move(version))
{
    for (const auto& descriptor : table)
    {
        if (messages.contains(descriptor.name))
            continue;

        MessageEntry entry;
        entry.descriptor = descriptor;
        const auto size = static_cast<std::size_t>(descriptor.size);
        if (descriptor.readable())
        {
            entry.current.emplace(size, uint8_t{0});
            entry.previous.emplace(size, uint8_t{0});
            entry.stored.emplace(size, uint8_t{0});
        }
        if (descriptor.writable())
            entry.write.emplace(size, uint8_t{0});
        messages.emplace(descriptor.name, std::move(entry));
    }
}

SessionAPI::Impl::~Impl() = default;

ReturnValue SessionAPI::Impl::waitUntilReady(IKalvostarDevice& device)
{
    return versionImpl ? versionImpl->waitUntilReady(*this, device) : ReturnValue::Fail;
}

void SessionAPI::Impl::factoryReset(IKalvostarDevice& device)
{
    if (versionImpl)
        versionImpl->factoryReset(*this, device);
}

void SessionAPI::Impl::onNotification(IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                                      IKalvostarDeviceNotificationsListener* listener)
{
    if (versionImpl)
        versionImpl->onNotification(*this, owner, data, length, listener);
}

std::string SessionAPI::Impl::identify(IKalvostarDevice& device)
{
    return versionImpl ? versionImpl->identify(*this, device) : std::string();
}

bool SessionAPI::Impl::setUwbConfig(IKalvostarDevice& device, const std::string& config)
{
    return versionImpl ? versionImpl->setUwbConfig(*this, device, config) : false;
}

void SessionAPI::Impl::identifyOff(IKalvostarDevice& device)
{
    if (versionImpl)
        versionImpl->identifyOff(*this, device);
}

void SessionAPI::Impl::setUwbRegion(IKalvostarDevice& device, int region, int value)
{
    if (versionImpl)
        versionImpl->setUwbRegion(*this, device, region, value);
}

void SessionAPI::Impl::setMeters(IKalvostarDevice& device, bool on)
{
    if (versionImpl)
        versionImpl->setMeters(*this, device, on);
}

bool SessionAPI::Impl::probeResponsive(IKalvostarDevice& device)
{
    return versionImpl ? versionImpl->probeResponsive(*this, device) : false;
}

//==============================================================================
// The device calls below run on a private copy of the bytes, so handles used
// on other threads wait only for the copy, never for the unit.
ReturnValue SessionAPI::Impl::readInto(IKalvostarDevice& device, MessageEntry& entry)
{
    std::vector<uint8_t> bytes;
    {
        const Lock lock(bytesLock);
        bytes = *entry.current;
    }

    Message message(&entry.descriptor, &bytes);
    const auto result = device.readMessage(message);

    const Lock lock(bytesLock);
    if (result != ReturnValue::Ok)
    {
        *entry.current = *entry.stored;
        return result;
    }
    *entry.current = bytes;
    *entry.stored = bytes;
    return result;
}

ReturnValue SessionAPI::Impl::sendWrite(IKalvostarDevice& device, MessageEntry& entry)
{
    std::vector<uint8_t> bytes;
    {
        const Lock lock(bytesLock);
        if (*entry.write == *entry.stored)
            return ReturnValue::Ok;
        if (entry.pendingWrite == 0)
        {
            // The difference came from the unit: nothing to send.
            *entry.write = *entry.stored;
            return ReturnValue::Ok;
        }
        *entry.current = *entry.write;
        *entry.stored = *entry.write;
        entry.pendingWrite = 0;
        bytes = *entry.current;
    }

    Message message(&entry.descriptor, &bytes);
    return device.writeMessage(message);
}

ReturnValue SessionAPI::Impl::sendCommand(IKalvostarDevice& device, MessageEntry& entry)
{
    std::vector<uint8_t> bytes;
    {
        const Lock lock(bytesLock);
        if (allZero(*entry.write))
            return ReturnValue::Ok;
        bytes = *entry.write;
        // Zeroed whatever the result: a failed command is not repeated.
        std::fill(entry.write->begin(), entry.write->end(), uint8_t{0});
    }

    Message message(&entry.descriptor, &bytes);
    return device.writeMessage(message);
}

void SessionAPI::Impl::syncWriteBuffers()
{
    const Lock lock(bytesLock);
    for (auto& [name, entry] : messages)
        if (entry.current && entry.write)
            *entry.write = *entry.current;
}

ReturnValue SessionAPI::Impl::tick(IKalvostarDevice& device)
{
    {
        const Lock lock(bytesLock);
        for (auto& [name, entry] : messages)
        {
            if (!entry.current)
                continue;
            if (entry.previous)
                *entry.previous = *entry.current;
            if (entry.stored)
                *entry.current = *entry.stored;
        }
    }

    auto result = ReturnValue::Ok;
    for (auto& [name, entry] : messages)
    {
        const auto& descriptor = entry.descriptor;
        if (!descriptor.inTick())
            continue;

        if (descriptor.readable())
        {
            bool due;
            {
                const Lock lock(bytesLock);
                due = (usbPresent && descriptor.usbPolled()) || entry.readRequested != 0;
                if (due)
                    entry.readRequested = 0;
            }
            if (due && (result = readInto(device, entry)) != ReturnValue::Ok)
                break;
            if (descriptor.writable() && (result = sendWrite(device, entry)) != ReturnValue::Ok)
                break;
        }
        else if (descriptor.writable() && (result = sendCommand(device, entry)) != ReturnValue::Ok)
        {
            break;
        }
    }

    syncWriteBuffers();
    return result;
}

ReturnValue SessionAPI::Impl::readInitialState(IKalvostarDevice& device)
{
    if (versionImpl)
    {
        const auto ready = versionImpl->waitUntilReady(*this, device);
        if (ready != ReturnValue::Ok)
        {
            syncWriteBuffers();
            return ready;
        }
        versionImpl->startNotifications(*this, device);
    }

    auto result = ReturnValue::Ok;
    for (auto& [name, entry] : messages)
    {
        const auto& descriptor = entry.descriptor;
        if (!descriptor.atConnect() || (descriptor.usbPolled() && !usbPresent))
            continue;

        if (descriptor.readable())
            result = readInto(device, entry);
        else if (descriptor.writable())
            result = sendCommand(device, entry);

        if (result != ReturnValue::Ok)
            break;
    }

    if (result == ReturnValue::Ok && versionImpl)
    {
        versionImpl->startMonitoring(*this, device);
        versionImpl->readDeviceSettings(*this, device);
    }

    syncWriteBuffers();
    return result;
}

//==============================================================================
SessionAPI::Impl::MessageEntry& SessionAPI::Impl::entryOf(std::string_view name)
{
    return const_cast<MessageEntry&>(std::as_const(*this).entryOf(name));
}

const SessionAPI::Impl::MessageEntry& SessionAPI::Impl::entryOf(std::string_view name) const
{
    const auto found = messages.find(name);
    if (found == messages.end())
        throw std::runtime_error("Message not found");
    return found->second;
}

SessionAPI::Param SessionAPI::Impl::param(std::string_view name)
{
    auto& entry = entryOf(name);
    auto handle = std::make_shared<Param::Impl>();
    handle->name = std::string(name);
    handle->descriptor = &entry.descriptor;
    handle->previous = viewOf(entry.previous);
    handle->current = viewOf(entry.current);
    handle->write = viewOf(entry.write);
    handle->stored = viewOf(entry.stored);
    handle->pendingWrite = &entry.pendingWrite;
    handle->readRequested = &entry.readRequested;
    handle->bytesLock = &bytesLock;
    return Param(std::move(handle));
}

std::map<std::string_view, SessionAPI::Param> SessionAPI::Impl::getParams()
{
    std::map<std::string_view, Param> params;
    for (const auto& [name, entry] : messages)
        params.emplace(name, param(name));
    return params;
}

SessionAPI::Impl::MessageEntry SessionAPI::Impl::getMessage(std::string_view name) const
{
    const auto& entry = entryOf(name);
    const Lock lock(bytesLock);
    return entry;
}

bool SessionAPI::Impl::hasMessage(std::string_view name) const { return messages.contains(name); }

ReturnValue SessionAPI::Impl::getValue(IKalvostarDevice& device, std::string_view name, std::string& out)
{
    auto& entry = entryOf(name);
    std::vector<uint8_t> bytes;
    {
        const Lock lock(bytesLock);
        bytes = entry.current.value();
    }
    Message message(&entry.descriptor, &bytes);
    const auto result = device.readMessage(message);

    // A failed read must not pass off the session's old bytes as the unit's answer.
    if (result != ReturnValue::Ok)
    {
        out.clear();
        return result;
    }
    out.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
    return result;
}

ReturnValue SessionAPI::Impl::setValue(IKalvostarDevice& device, std::string_view name, const std::string& text)
{
    auto& entry = entryOf(name);
    std::vector<uint8_t> bytes;
    {
        const Lock lock(bytesLock);
        packValue(entry.descriptor, text, viewOf(entry.write));
        bytes = entry.write.value();
        // Sent now; zeroed so that the next tick does not send it a second time.
        if (entry.descriptor.isCommand())
            std::fill(entry.write->begin(), entry.write->end(), uint8_t{0});
    }
    Message message(&entry.descriptor, &bytes);
    return device.writeMessage(message);
}

std::shared_ptr<SharedParams> SessionAPI::Impl::makeSharedParams()
{
    return std::make_shared<SharedParams>(paramIds, getParams());
}

//==============================================================================
ReturnValue SessionAPITX::tick(IKalvostarDevice& device) { return SessionAPI::Impl::tick(device); }

ReturnValue SessionAPITX::readInitialState(IKalvostarDevice& device)
{
    return SessionAPI::Impl::readInitialState(device);
}

} // namespace norvik::kalvostar
