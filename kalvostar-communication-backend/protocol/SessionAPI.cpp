#include "protocol/SessionAPI.h"

#include "protocol/SharedParams.h"
#include "protocol/ValuePacking.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <stdexcept>
#include <utility>

namespace norvik::kalvostar
{

//==============================================================================
// Every message's bytes in one contiguous buffer per role, with offsets fixed
// when the session is built. Messages are laid out in groups so that each run
// the tick treats as a whole is one range: readable messages (current,
// previous, stored) first without, then with, write bytes; writable ones
// (write) from those readable ones on, then the commands. Within a group the
// tick's messages come together, in name order.
class detail::SessionBytes
{
public:
    struct Slot
    {
        uint32_t read = 0;  // offset in current, previous and stored
        uint32_t write = 0; // offset in write
        uint32_t size = 0;
        bool readable = false;
        bool writable = false;
        bool usbPolled = false;
    };

    struct Range
    {
        std::size_t begin = 0;
        std::size_t end = 0;

        std::size_t size() const noexcept { return end - begin; }
    };

    explicit SessionBytes(std::vector<PackedStructView> table) : descriptors(std::move(table))
    {
        // Layout group of a message: readable ones 0 to 3, writable ones 2 to 5.
        const auto groupOf = [](const PackedStructView& d) -> int
        {
            if (d.readable())
                return d.writable() ? (d.inTick() ? 3 : 2) : (d.inTick() ? 1 : 0);
            if (d.writable())
                return d.inTick() ? 4 : 5;
            return 6;
        };

        std::vector<uint32_t> order(descriptors.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b)
                  {
                      const auto ga = groupOf(descriptors[a]), gb = groupOf(descriptors[b]);
                      return ga != gb ? ga < gb : descriptors[a].name < descriptors[b].name;
                  });

        slots.resize(descriptors.size());
        constexpr int groups = 7;
        std::array<Range, groups> readRanges, writeRanges;
        std::size_t readEnd = 0, writeEnd = 0;
        auto next = order.begin();
        for (int group = 0; group < groups; ++group)
        {
            readRanges[group].begin = readEnd;
            writeRanges[group].begin = writeEnd;
            for (; next != order.end() && groupOf(descriptors[*next]) == group; ++next)
            {
                const auto& d = descriptors[*next];
                auto& slot = slots[*next];
                slot.size = static_cast<uint32_t>(d.size);
                slot.readable = d.readable();
                slot.writable = d.writable();
                slot.usbPolled = d.usbPolled();
                if (slot.readable)
                {
                    slot.read = static_cast<uint32_t>(readEnd);
                    readEnd += slot.size;
                }
                if (slot.writable)
                {
                    slot.write = static_cast<uint32_t>(writeEnd);
                    writeEnd += slot.size;
                }
            }
            readRanges[group].end = readEnd;
            writeRanges[group].end = writeEnd;
        }
        readWrite = {readRanges[2].begin, readRanges[3].end};
        tickReadable = {readRanges[1].begin, readRanges[3].end};
        rwTick = readRanges[3];
        rwTickWrite = writeRanges[3].begin;
        commandTick = writeRanges[4];

        current.assign(readEnd, 0);
        previous.assign(readEnd, 0);
        stored.assign(readEnd, 0);
        write.assign(writeEnd, 0);
        pendingWrite.assign(descriptors.size(), 0);
        readRequested.assign(descriptors.size(), 0);
        tickRead.assign(descriptors.size(), 0);
        for (std::size_t i = 0; i < descriptors.size(); ++i)
            tickRead[i] = descriptors[i].readable() && descriptors[i].inTick() ? 1 : 0;
    }

    static std::span<uint8_t> view(std::vector<uint8_t>& role, uint32_t offset, uint32_t size) noexcept
    {
        return {role.data() + offset, size};
    }
    std::span<uint8_t> currentOf(std::size_t i) noexcept { return view(current, slots[i].read, slots[i].size); }
    std::span<uint8_t> previousOf(std::size_t i) noexcept { return view(previous, slots[i].read, slots[i].size); }
    std::span<uint8_t> storedOf(std::size_t i) noexcept { return view(stored, slots[i].read, slots[i].size); }
    std::span<uint8_t> writeOf(std::size_t i) noexcept { return view(write, slots[i].write, slots[i].size); }

    // Messages in table order.
    const std::vector<PackedStructView> descriptors;
    std::vector<Slot> slots;
    std::vector<uint8_t> current, previous, stored, write;
    // One byte per message, 0 or 1.
    std::vector<uint8_t> pendingWrite, readRequested;
    // 1 for the readable messages of the tick.
    std::vector<uint8_t> tickRead;
    // Readable and writable messages in current, previous and stored; those
    // of the tick among them; the tick's commands in write. The readable and
    // writable messages start write, so write offset = read offset - readWrite.begin.
    // Every readable message of the tick lies in tickReadable.
    Range readWrite, rwTick, commandTick, tickReadable;
    std::size_t rwTickWrite = 0;
    // Counts the changes made through handles, so that a pass can tell
    // whether anything but itself touched the bytes while it talked to the unit.
    uint64_t changes = 0;
    std::mutex lock;
};

namespace
{
bool allZero(std::span<const uint8_t> bytes) noexcept
{
    const uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    uint64_t any = 0;
    for (; n >= 8; n -= 8, p += 8)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof(word));
        any |= word;
    }
    for (; n > 0; --n, ++p)
        any |= *p;
    return any == 0;
}

// Most messages are a few bytes long: copies and compares of up to 32 bytes
// are done inline with overlapping word loads instead of a library call.
template <typename Word>
Word load(const uint8_t* p) noexcept
{
    Word w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

template <typename Word>
void storeWord(uint8_t* p, Word w) noexcept
{
    std::memcpy(p, &w, sizeof(w));
}

[[gnu::always_inline]] inline bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) noexcept
{
    const auto n = a.size();
    if (n != b.size())
        return false;
    const uint8_t* x = a.data();
    const uint8_t* y = b.data();
    if (n < 4)
        return n == 0 || (x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1]);
    if (n <= 8)
        return ((load<uint32_t>(x) ^ load<uint32_t>(y)) | (load<uint32_t>(x + n - 4) ^ load<uint32_t>(y + n - 4))) == 0;
    if (n <= 16)
        return ((load<uint64_t>(x) ^ load<uint64_t>(y)) | (load<uint64_t>(x + n - 8) ^ load<uint64_t>(y + n - 8))) == 0;
    if (n <= 32)
        return ((load<uint64_t>(x) ^ load<uint64_t>(y)) | (load<uint64_t>(x + 8) ^ load<uint64_t>(y + 8)) |
                (load<uint64_t>(x + n - 16) ^ load<uint64_t>(y + n - 16)) |
                (load<uint64_t>(x + n - 8) ^ load<uint64_t>(y + n - 8))) == 0;
    return std::memcmp(x, y, n) == 0;
}

// `to` and `from` never overlap: they are different roles or the scratch bytes.
[[gnu::always_inline]] inline void copyBytes(std::span<uint8_t> to, std::span<const uint8_t> from) noexcept
{
    const auto n = from.size();
    uint8_t* d = to.data();
    const uint8_t* s = from.data();
    if (n == 0)
        return;
    if (n < 4)
    {
        const uint8_t first = s[0], middle = s[n / 2], last = s[n - 1];
        d[0] = first;
        d[n / 2] = middle;
        d[n - 1] = last;
    }
    else if (n <= 8)
    {
        const auto head = load<uint32_t>(s), tail = load<uint32_t>(s + n - 4);
        storeWord(d, head);
        storeWord(d + n - 4, tail);
    }
    else if (n <= 16)
    {
        const auto head = load<uint64_t>(s), tail = load<uint64_t>(s + n - 8);
        storeWord(d, head);
        storeWord(d + n - 8, tail);
    }
    else if (n <= 32)
    {
        const auto w0 = load<uint64_t>(s), w1 = load<uint64_t>(s + 8);
        const auto w2 = load<uint64_t>(s + n - 16), w3 = load<uint64_t>(s + n - 8);
        storeWord(d, w0);
        storeWord(d + 8, w1);
        storeWord(d + n - 16, w2);
        storeWord(d + n - 8, w3);
    }
    else
    {
        std::memcpy(d, s, n);
    }
}

std::unique_lock<std::mutex> lockBytes(const std::shared_ptr<detail::SessionBytes>& bytes)
{
    return bytes != nullptr ? std::unique_lock<std::mutex>(bytes->lock) : std::unique_lock<std::mutex>();
}

// Called with the byte lock held, after a change of any bytes or flags.
void noteChange(const std::shared_ptr<detail::SessionBytes>& bytes) noexcept
{
    if (bytes != nullptr)
        ++bytes->changes;
}
} // namespace

//==============================================================================
SessionAPI::SessionAPI(std::unique_ptr<Impl> session) : impl(std::move(session)) {}

bool SessionAPI::isUsbPresent() const { return impl != nullptr && impl->isUsbPresent(); }

//==============================================================================
ParamValue SessionAPI::Param::Impl::get() const
{
    const auto lock = lockBytes(bytes);
    return unpackValue(*descriptor, current);
}

void SessionAPI::Param::Impl::set(const ParamValue& value)
{
    const auto lock = lockBytes(bytes);
    packValue(*descriptor, value, write);
    noteChange(bytes);
}

void SessionAPI::Param::Impl::storeValue(const ParamValue& value)
{
    const auto lock = lockBytes(bytes);
    packValue(*descriptor, value, stored);
    noteChange(bytes);
}

SessionAPI::Param::Param(std::shared_ptr<Impl> handle) : impl(std::move(handle)) {}

ParamValue SessionAPI::Param::get() const { return impl->get(); }
void SessionAPI::Param::set(ParamValue value) { impl->set(value); }
void SessionAPI::Param::storeValue(ParamValue value) { impl->storeValue(value); }

void SessionAPI::Param::setCurrentValue(ParamValue value)
{
    const auto lock = lockBytes(impl->bytes);
    packValue(*impl->descriptor, value, impl->current);
    noteChange(impl->bytes);
}

void SessionAPI::Param::requestRead()
{
    const auto lock = lockBytes(impl->bytes);
    *impl->readRequested = 1;
}

void SessionAPI::Param::setPendingWrite(bool pending)
{
    const auto lock = lockBytes(impl->bytes);
    *impl->pendingWrite = pending ? 1 : 0;
    noteChange(impl->bytes);
}

bool SessionAPI::Param::hasChanged() const
{
    const auto lock = lockBytes(impl->bytes);
    return isReadable() && !sameBytes(impl->current, impl->previous);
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
uint8_t SessionAPI::Impl::Message::getKind() const { return descriptor->kind(); }
bool SessionAPI::Impl::Message::isReadable() const { return descriptor->readable(); }
bool SessionAPI::Impl::Message::isWritable() const { return descriptor->writable(); }
uint8_t SessionAPI::Impl::Message::getFlag3() const { return descriptor->flag3(); }
std::size_t SessionAPI::Impl::Message::getSize() const { return bytes.size(); }
const uint8_t* SessionAPI::Impl::Message::data() const { return bytes.data(); }
uint8_t* SessionAPI::Impl::Message::data() { return bytes.data(); }
std::string_view SessionAPI::Impl::Message::getName() const { return descriptor->name; }
char SessionAPI::Impl::Message::getTypeLetter() const { return descriptor->typeLetter(); }

//==============================================================================
namespace
{
// The table without repeated names, the first of two kept.
std::vector<PackedStructView> uniqueMessages(std::span<const PackedStructView> table)
{
    std::vector<PackedStructView> unique;
    std::set<std::string_view> seen;
    for (const auto& descriptor : table)
        if (seen.insert(descriptor.name).second)
            unique.push_back(descriptor);
    return unique;
}
} // namespace

SessionAPI::Impl::Impl(std::span<const PackedStructView> table, const std::map<int, std::string_view>& ids, bool usb,
                       std::shared_ptr<SessionAPI::VersionImpl> version)
    : bytes(std::make_shared<detail::SessionBytes>(uniqueMessages(table))), paramIds(ids), usbPresent(usb),
      versionImpl(std::move(version))
{
    const auto& descriptors = bytes->descriptors;
    byName.resize(descriptors.size());
    for (uint32_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(),
              [&](uint32_t a, uint32_t b) { return descriptors[a].name < descriptors[b].name; });

    for (const auto i : byName)
    {
        const auto& d = descriptors[i];
        if (d.inTick())
            tickOrder.push_back(i);
        if (d.atConnect() && !(d.usbPolled() && !usbPresent))
            connectOrder.push_back(i);
        if (d.inTick() && d.readable() && d.usbPolled() && usbPresent)
            pollOrder.push_back(i);
        if (d.readable() && d.writable())
            readWriteIndexes.push_back(i);
    }
    // The scratch bytes mirror current, then write: a pass never allocates.
    exchanges.resize(descriptors.size());
    scratch.assign(bytes->current.size() + bytes->write.size(), 0);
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
// A pass collects its exchanges under the byte lock, makes them with the
// device on its own scratch copy of the bytes without the lock, and commits
// the outcome under the lock: handles used on other threads wait for a copy,
// never for the unit. Exchanges run in name order and the first failure ends
// the pass; the ones after it are left as if the pass had not reached them.

// Takes a command's bytes for the pass and zeroes them now, so that a command
// set again while the pass talks to the unit is kept for the next pass.
void SessionAPI::Impl::takeCommand(std::size_t index)
{
    auto& b = *bytes;
    const auto command = b.writeOf(index);
    copyBytes({scratch.data() + b.current.size() + b.slots[index].write, command.size()}, command);
    std::fill(command.begin(), command.end(), uint8_t{0});
}

// The bytes the exchanges read into and send, taken once the walk is done.
// A busy tick copies the tick's part of both roles whole, which is cheaper
// than one copy per exchange; then the scratch bytes also hold the current
// bytes of every other readable message of the tick.
void SessionAPI::Impl::takeScratch(bool wholeAllowed)
{
    constexpr std::size_t wholeCopyFrom = 8;
    auto& b = *bytes;
    uint8_t* const readMirror = scratch.data();
    uint8_t* const writeMirror = readMirror + b.current.size();
    wholeScratch = wholeAllowed && exchangeCount >= wholeCopyFrom;
    changesAtCollect = b.changes;
    if (wholeScratch)
    {
        // The commands' bytes, after the readable ones in write, are taken already.
        const auto readWriteBytes = b.readWrite.size();
        const auto& range = b.tickReadable;
        copyBytes({readMirror + range.begin, range.size()}, std::span(b.current).subspan(range.begin, range.size()));
        copyBytes({writeMirror, readWriteBytes}, std::span(b.write).first(readWriteBytes));
        return;
    }
    for (std::size_t i = 0; i < exchangeCount; ++i)
    {
        const auto& e = exchanges[i];
        const auto& slot = b.slots[e.index];
        if (e.kind == Exchange::read || e.kind == Exchange::readThenWrite)
            copyBytes({readMirror + slot.read, slot.size}, b.currentOf(e.index));
        if (e.kind == Exchange::readThenWrite || e.kind == Exchange::write)
            copyBytes({writeMirror + slot.write, slot.size}, b.writeOf(e.index));
    }
}

bool SessionAPI::Impl::readRequestedInTick() const
{
    const auto& b = *bytes;
    uint8_t requested = 0;
    for (std::size_t i = 0; i < b.readRequested.size(); ++i)
        requested |= static_cast<uint8_t>(b.readRequested[i] & b.tickRead[i]);
    return requested != 0;
}

void SessionAPI::Impl::collectTick()
{
    auto& b = *bytes;
    exchangesMade = 0;

    copyBytes(b.previous, b.current);
    copyBytes(b.current, b.stored);

    // Locals: the flag bytes written below could alias any member.
    Exchange* const out = exchanges.data();
    std::size_t count = 0;
    uint8_t* const requestedFlags = b.readRequested.data();
    uint8_t* const pendingFlags = b.pendingWrite.data();
    const auto* const slots = b.slots.data();
    const uint8_t* const write = b.write.data();
    const uint8_t* const stored = b.stored.data();
    const bool polls = usbPresent;

    // Whether a readable message has a value to send. One that the unit
    // already holds (the views write back what they were shown) is settled
    // instead: kept pending, it would be sent over the next value a read
    // brings from the unit.
    const auto waitsToBeSent = [&](uint32_t index, const auto& slot)
    {
        if (pendingFlags[index] == 0 || !slot.writable)
            return false;
        if (!sameBytes({write + slot.write, slot.size}, {stored + slot.read, slot.size}))
            return true;
        pendingFlags[index] = 0;
        return false;
    };

    // While the tick's write bytes equal their stored bytes and its commands
    // are all zero, only a read can bring something to send.
    const bool quiet = sameBytes(std::span(b.write).subspan(b.rwTickWrite, b.rwTick.size()),
                                 std::span(b.stored).subspan(b.rwTick.begin, b.rwTick.size())) &&
                       allZero(std::span(b.write).subspan(b.commandTick.begin, b.commandTick.size()));
    if (quiet && !readRequestedInTick())
    {
        // Only the messages polled over USB have something to do.
        for (const auto index : pollOrder)
            out[count++] = {index, waitsToBeSent(index, slots[index]) ? Exchange::readThenWrite : Exchange::read};
        exchangeCount = count;
        takeScratch(true);
        return;
    }

    for (const auto index : tickOrder)
    {
        const auto& slot = slots[index];
        if (slot.readable)
        {
            const bool requested = requestedFlags[index] != 0;
            if (requested || (polls && slot.usbPolled))
            {
                requestedFlags[index] = 0;
                out[count++] = {index, waitsToBeSent(index, slot) ? Exchange::readThenWrite : Exchange::read,
                                requested};
            }
            else if (!quiet && waitsToBeSent(index, slot))
            {
                out[count++] = {index, Exchange::write};
            }
            // A difference without a pending value came from the unit; the sync settles it.
        }
        else if (slot.writable && !quiet && !allZero({write + slot.write, slot.size}))
        {
            takeCommand(index);
            out[count++] = {index, Exchange::command};
        }
    }
    exchangeCount = count;
    takeScratch(true);
}

void SessionAPI::Impl::collectConnection()
{
    auto& b = *bytes;
    exchangesMade = 0;
    std::size_t count = 0;
    for (const auto index : connectOrder)
    {
        const auto& slot = b.slots[index];
        if (slot.readable)
        {
            exchanges[count++] = {index, Exchange::read};
        }
        else if (slot.writable && !allZero(b.writeOf(index)))
        {
            takeCommand(index);
            exchanges[count++] = {index, Exchange::command};
        }
    }
    exchangeCount = count;
    // Current and stored may differ here, so the whole-copy commit of a tick does not apply.
    takeScratch(false);
}

ReturnValue SessionAPI::Impl::exchange(IKalvostarDevice& device)
{
    const auto* const descriptors = bytes->descriptors.data();
    const auto* const slots = bytes->slots.data();
    uint8_t* const readMirror = scratch.data();
    uint8_t* const writeMirror = readMirror + bytes->current.size();
    for (std::size_t i = 0; i < exchangeCount; ++i)
    {
        auto& e = exchanges[i];
        const auto& slot = slots[e.index];
        const auto* descriptor = descriptors + e.index;
        const std::span<uint8_t> readBytes(readMirror + slot.read, slot.size);
        const std::span<uint8_t> writeBytes(writeMirror + slot.write, slot.size);
        // Counted before the call: a call that fails or throws was made.
        exchangesMade = i + 1;

        if (e.kind == Exchange::read || e.kind == Exchange::readThenWrite)
        {
            Message message(descriptor, readBytes);
            const auto result = device.readMessage(message);
            if (result != ReturnValue::Ok)
                return result;
            e.readOk = true;
            if (e.kind == Exchange::read || sameBytes(writeBytes, readBytes))
                continue;
        }
        e.sent = e.kind != Exchange::command;
        Message message(descriptor, writeBytes);
        const auto result = device.writeMessage(message);
        if (result != ReturnValue::Ok)
            return result;
    }
    return ReturnValue::Ok;
}

void SessionAPI::Impl::commit(bool allWentThrough)
{
    auto& b = *bytes;
    const auto* const slots = b.slots.data();
    uint8_t* const readMirror = scratch.data();
    const uint8_t* const writeMirror = readMirror + b.current.size();
    uint8_t* const pendingFlags = b.pendingWrite.data();

    if (allWentThrough && wholeScratch && b.changes == changesAtCollect)
    {
        // A tick whose exchanges all went through while nothing else touched
        // the bytes: the scratch copy of current, with the sent values in, is
        // the new current and stored value of every readable message of the
        // tick (the tick made the two equal before it collected).
        for (std::size_t i = 0; i < exchangeCount; ++i)
        {
            const auto& e = exchanges[i];
            if (!e.sent)
                continue;
            const auto& slot = slots[e.index];
            copyBytes({readMirror + slot.read, slot.size}, {writeMirror + slot.write, slot.size});
            pendingFlags[e.index] = 0;
        }
        const auto& range = b.tickReadable;
        const std::span<const uint8_t> mirror(readMirror + range.begin, range.size());
        copyBytes(std::span(b.current).subspan(range.begin, range.size()), mirror);
        copyBytes(std::span(b.stored).subspan(range.begin, range.size()), mirror);
        return;
    }

    for (std::size_t i = 0; i < exchangeCount; ++i)
    {
        const auto& e = exchanges[i];
        const auto& slot = slots[e.index];
        const std::span<const uint8_t> readBytes(readMirror + slot.read, slot.size);
        const std::span<const uint8_t> writeBytes(writeMirror + slot.write, slot.size);

        if (i >= exchangesMade)
        {
            // Not reached: its request and command wait for the next pass.
            if (e.requested)
                b.readRequested[e.index] = 1;
            if (e.kind == Exchange::command && allZero(b.writeOf(e.index)))
                copyBytes(b.writeOf(e.index), writeBytes);
            continue;
        }

        if ((e.kind == Exchange::read || e.kind == Exchange::readThenWrite) && !e.sent)
        {
            // A failed read keeps the last good value.
            const auto value = e.readOk ? readBytes : std::span<const uint8_t>(b.storedOf(e.index));
            copyBytes(b.currentOf(e.index), value);
            copyBytes(b.storedOf(e.index), value);
        }
        if (e.sent)
        {
            // Sent, whatever the result: a failed write is not repeated.
            copyBytes(b.currentOf(e.index), writeBytes);
            copyBytes(b.storedOf(e.index), writeBytes);
            // A value set again while it was being sent stays pending.
            if (sameBytes(b.writeOf(e.index), writeBytes))
                pendingFlags[e.index] = 0;
        }
    }
}

void SessionAPI::Impl::syncWriteBuffers()
{
    auto& b = *bytes;
    const auto from = std::span(b.current).subspan(b.readWrite.begin, b.readWrite.size());
    const auto to = std::span(b.write).first(b.readWrite.size());
    uint8_t waiting = 0;
    for (const auto& index : readWriteIndexes)
        waiting |= b.pendingWrite[index];
    if (waiting == 0)
    {
        copyBytes(to, from);
        return;
    }
    // A value still waiting to be sent keeps its write bytes: a pass that
    // ended early or a value set during the pass must not lose it.
    for (const auto& index : readWriteIndexes)
        if (b.pendingWrite[index] == 0)
            copyBytes(b.writeOf(index), b.currentOf(index));
}

ReturnValue SessionAPI::Impl::exchangeAndCommit(IKalvostarDevice& device, Lock& lock)
{
    lock.unlock();
    ReturnValue result;
    try
    {
        result = exchange(device);
    }
    catch (...)
    {
        lock.lock();
        commit(false);
        throw;
    }
    lock.lock();
    commit(result == ReturnValue::Ok);
    return result;
}

ReturnValue SessionAPI::Impl::tick(IKalvostarDevice& device)
{
    const std::lock_guard pass(passLock);
    Lock lock(bytes->lock);
    collectTick();
    const auto result = exchangeCount == 0 ? ReturnValue::Ok : exchangeAndCommit(device, lock);
    syncWriteBuffers();
    return result;
}

ReturnValue SessionAPI::Impl::readInitialState(IKalvostarDevice& device)
{
    const std::lock_guard pass(passLock);
    auto result = versionImpl ? versionImpl->waitUntilReady(*this, device) : ReturnValue::Ok;
    if (result == ReturnValue::Ok)
    {
        if (versionImpl)
            versionImpl->startNotifications(*this, device);

        Lock lock(bytes->lock);
        collectConnection();
        result = exchangeAndCommit(device, lock);
        lock.unlock();

        if (result == ReturnValue::Ok && versionImpl)
        {
            versionImpl->startMonitoring(*this, device);
            versionImpl->readDeviceSettings(*this, device);
        }
    }

    const Lock lock(bytes->lock);
    syncWriteBuffers();
    return result;
}

//==============================================================================
std::optional<std::size_t> SessionAPI::Impl::findIndex(std::string_view name) const
{
    const auto& descriptors = bytes->descriptors;
    const auto found = std::lower_bound(byName.begin(), byName.end(), name,
                                        [&](uint32_t i, std::string_view n) { return descriptors[i].name < n; });
    if (found == byName.end() || descriptors[*found].name != name)
        return std::nullopt;
    return *found;
}

std::size_t SessionAPI::Impl::indexOf(std::string_view name) const
{
    const auto index = findIndex(name);
    if (!index)
        throw std::runtime_error("Message not found");
    return *index;
}

bool SessionAPI::Impl::hasMessage(std::string_view name) const { return findIndex(name).has_value(); }

SessionAPI::Param SessionAPI::Impl::param(std::string_view name)
{
    const auto index = indexOf(name);
    auto& b = *bytes;
    const auto& slot = b.slots[index];
    auto handle = std::make_shared<Param::Impl>();
    handle->name = std::string(name);
    handle->descriptor = &b.descriptors[index];
    if (slot.readable)
    {
        handle->previous = b.previousOf(index);
        handle->current = b.currentOf(index);
        handle->stored = b.storedOf(index);
    }
    if (slot.writable)
        handle->write = b.writeOf(index);
    handle->pendingWrite = &b.pendingWrite[index];
    handle->readRequested = &b.readRequested[index];
    handle->bytes = bytes;
    return Param(std::move(handle));
}

std::map<std::string_view, SessionAPI::Param> SessionAPI::Impl::getParams()
{
    std::map<std::string_view, Param> params;
    for (const auto index : byName)
    {
        const auto name = bytes->descriptors[index].name;
        params.emplace(name, param(name));
    }
    return params;
}

SessionAPI::Impl::MessageEntry SessionAPI::Impl::getMessage(std::string_view name) const
{
    const auto index = indexOf(name);
    auto& b = *bytes;
    const auto& slot = b.slots[index];
    const auto toVector = [](std::span<const uint8_t> view) { return std::vector<uint8_t>(view.begin(), view.end()); };

    MessageEntry entry;
    entry.descriptor = b.descriptors[index];
    const Lock lock(b.lock);
    if (slot.readable)
    {
        entry.current = toVector(b.currentOf(index));
        entry.previous = toVector(b.previousOf(index));
        entry.stored = toVector(b.storedOf(index));
    }
    if (slot.writable)
        entry.write = toVector(b.writeOf(index));
    entry.pendingWrite = b.pendingWrite[index];
    entry.readRequested = b.readRequested[index];
    return entry;
}

ReturnValue SessionAPI::Impl::getValue(IKalvostarDevice& device, std::string_view name, std::string& out)
{
    const auto index = indexOf(name);
    const auto& slot = bytes->slots[index];
    if (!slot.readable)
        throw std::bad_optional_access();

    // Zero-filled rather than a copy of the session's bytes: a read that
    // fails part-way hands back only what the unit sent, never a cached value.
    std::vector<uint8_t> received(slot.size, uint8_t{0});
    Message message(&bytes->descriptors[index], std::span(received));
    const auto result = device.readMessage(message);
    out.assign(received.begin(), std::find(received.begin(), received.end(), uint8_t{0}));
    return result;
}

ReturnValue SessionAPI::Impl::setValue(IKalvostarDevice& device, std::string_view name, const std::string& text)
{
    const auto index = indexOf(name);
    auto& b = *bytes;
    const auto& slot = b.slots[index];
    if (!slot.writable)
        throw std::bad_optional_access();

    std::vector<uint8_t> sent(slot.size, uint8_t{0});
    {
        const Lock lock(b.lock);
        const auto write = b.writeOf(index);
        packValue(b.descriptors[index], text, write);
        copyBytes(sent, write);
        // Sent now; zeroed so that the next tick does not send it a second time.
        if (!slot.readable)
            std::fill(write.begin(), write.end(), uint8_t{0});
        ++b.changes;
    }
    Message message(&b.descriptors[index], std::span(sent));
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
