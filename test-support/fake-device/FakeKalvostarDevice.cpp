/*
 * Answers device reads and writes from an in-memory map of values by name, with results a test can
 * inject, and keeps a transcript of them. Each read or write first asks takeResult, under the
 * lock, for its outcome, touches the map only on Ok, and ends in record, which appends to the
 * transcript and then runs the test's hook with the lock released. Message reads can also be
 * answered from a per-name script, which goes before the map. store and stored work on the same
 * map but leave no trace in the transcript.
 */
#include "fake-device/FakeKalvostarDevice.h"

#include "interfaces/KnownDeviceRecord.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace norvik::testing
{

using kalvostar::ReturnValue;

// Whitespace is dropped before the digits are paired, so it may stand anywhere: "0 1 0a" gives the
// bytes 01 and 0a. Any other character or an odd number of digits throws; empty text gives no
// bytes.
Bytes hexBytes(std::string_view hex)
{
    Bytes bytes;
    std::string digits;
    for (const char c : hex)
    {
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in \"" + std::string(hex) + "\"");
        digits += c;
    }
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits in \"" + std::string(hex) + "\"");
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Writes text that hexBytes can read back: the byte 0x1f has high half 1 and low half 15, so it
// prints as "1f".
std::string toHex(const Bytes& bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0f];
    }
    return text;
}

// Stops at the first zero byte, so the padding readMessage adds to a short value does not end up
// in the text.
std::string toText(const Bytes& bytes)
{
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), uint8_t{0}));
}

namespace
{
const char* opName(FakeKalvostarDevice::Op op)
{
    switch (op)
    {
    case FakeKalvostarDevice::Op::Read:
        return "read";
    case FakeKalvostarDevice::Op::Write:
        return "write";
    case FakeKalvostarDevice::Op::Get:
        return "get";
    case FakeKalvostarDevice::Op::Set:
        return "set";
    case FakeKalvostarDevice::Op::SetBinary:
        return "setBinary";
    }
    return "?";
}
} // namespace

std::string FakeKalvostarDevice::describe(const Call& call)
{
    std::string line = std::string(opName(call.op)) + " " + call.name;
    if (!call.bytes.empty())
        line += " " + toHex(call.bytes);
    return line;
}

std::ostream& operator<<(std::ostream& out, const FakeKalvostarDevice::Call& call)
{
    return out << FakeKalvostarDevice::describe(call);
}

//==============================================================================
FakeKalvostarDevice::FakeKalvostarDevice(int type) { deviceType = type; }
FakeKalvostarDevice::~FakeKalvostarDevice() = default;

void FakeKalvostarDevice::store(const std::string& key, Bytes bytes)
{
    const std::lock_guard guard(lock);
    values[key] = std::move(bytes);
}

Bytes FakeKalvostarDevice::stored(const std::string& key) const
{
    const std::lock_guard guard(lock);
    const auto found = values.find(key);
    return found != values.end() ? found->second : Bytes();
}

bool FakeKalvostarDevice::hasStored(const std::string& key) const
{
    const std::lock_guard guard(lock);
    return values.contains(key);
}

// Adds to what is already queued for this operation and key, so results come out in the order they
// were asked for; a count of zero or less adds nothing.
void FakeKalvostarDevice::failNext(Op op, const std::string& key, ReturnValue result, int count)
{
    const std::lock_guard guard(lock);
    auto& queue = injected[{op, key}];
    for (int i = 0; i < count; ++i)
        queue.push_back(result);
}

// Holds until it is changed, unlike failNext. Ok removes the entry instead of storing it, so a
// failure set under the empty key still reaches this key.
void FakeKalvostarDevice::setResult(Op op, const std::string& key, ReturnValue result)
{
    const std::lock_guard guard(lock);
    if (result == ReturnValue::Ok)
        persistent.erase({op, key});
    else
        persistent[{op, key}] = result;
}

void FakeKalvostarDevice::scriptReads(const std::string& key, std::vector<Answer> answers)
{
    const std::lock_guard guard(lock);
    auto& queue = scripted[key];
    queue.insert(queue.end(), answers.begin(), answers.end());
}

void FakeKalvostarDevice::setCallHook(std::function<void(const Call&)> fn)
{
    const std::lock_guard guard(lock);
    hook = std::move(fn);
}

std::vector<FakeKalvostarDevice::Call> FakeKalvostarDevice::transcript() const
{
    const std::lock_guard guard(lock);
    return calls;
}

std::vector<std::string> FakeKalvostarDevice::transcriptLines() const
{
    std::vector<std::string> lines;
    for (const auto& call : transcript())
        lines.push_back(describe(call));
    return lines;
}

std::vector<std::string> FakeKalvostarDevice::namesOf(Op op) const
{
    std::vector<std::string> names;
    for (const auto& call : transcript())
        if (call.op == op)
            names.push_back(call.name);
    return names;
}

void FakeKalvostarDevice::clearTranscript()
{
    const std::lock_guard guard(lock);
    calls.clear();
}

// The caller must hold the lock. Queued results go first and are used up one per call, then the
// lasting ones; in both rounds the exact key is tried before the empty key, which stands for every
// name. So a result queued under the empty key beats a lasting one for the exact key. With two
// failures queued and a lasting one set, the first two calls get the queued ones and the third the
// lasting one.
ReturnValue FakeKalvostarDevice::takeResult(Op op, const std::string& key)
{
    for (const auto& candidate : {key, std::string()})
    {
        const auto found = injected.find({op, candidate});
        if (found != injected.end() && !found->second.empty())
        {
            const auto result = found->second.front();
            found->second.pop_front();
            return result;
        }
    }
    for (const auto& candidate : {key, std::string()})
    {
        const auto found = persistent.find({op, candidate});
        if (found != persistent.end())
            return found->second;
    }
    return ReturnValue::Ok;
}

// The hook is copied out and run after the lock is released, so it can call back into this object,
// for instance to store a new value. By then the call is in the transcript and its effect on the
// map is done, so such a change shows from the next call on.
void FakeKalvostarDevice::record(Call call)
{
    std::function<void(const Call&)> fn;
    {
        const std::lock_guard guard(lock);
        calls.push_back(call);
        fn = hook;
    }
    if (fn)
        fn(call);
}

//==============================================================================
ReturnValue FakeKalvostarDevice::readMessage(kalvostar::IMessage& message)
{
    const std::string key(message.getName());
    Bytes answer;
    ReturnValue result;
    {
        const std::lock_guard guard(lock);
        // An injected failure leaves the script untouched, so the scripted answer waits for the
        // next read that gets through.
        result = takeResult(Op::Read, key);
        if (result == ReturnValue::Ok)
        {
            auto script = scripted.find(key);
            if (script != scripted.end() && !script->second.empty())
            {
                // A script entry may itself carry a failure; its bytes are then ignored.
                result = script->second.front().result;
                answer = script->second.front().bytes;
                script->second.pop_front();
            }
            else if (const auto found = values.find(key); found != values.end())
            {
                answer = found->second;
            }
        }
    }

    if (result != ReturnValue::Ok)
    {
        record({Op::Read, key, {}});
        return result;
    }

    // Cut or zero-padded to the message size, as the real transports do.
    answer.resize(message.getSize(), 0);
    // For a 4-byte message, a stored 01 02 arrives as 01 02 00 00, and a name that was never
    // stored reads as zeros with Ok. The transcript shows these padded bytes, not the stored ones.
    std::copy(answer.begin(), answer.end(), message.data());
    record({Op::Read, key, answer});
    return result;
}

// Shared end of the three write paths, which differ only in the operation they are recorded and
// failed under. A refused write keeps the old value in the map but still enters the transcript
// with the bytes that were sent.
ReturnValue FakeKalvostarDevice::takeWrite(Op op, const std::string& key, Bytes bytes)
{
    ReturnValue result;
    {
        const std::lock_guard guard(lock);
        result = takeResult(op, key);
        if (result == ReturnValue::Ok)
            values[key] = bytes;
    }
    record({op, key, std::move(bytes)});
    return result;
}

ReturnValue FakeKalvostarDevice::writeMessage(kalvostar::IMessage& message)
{
    const auto* data = message.data();
    return takeWrite(Op::Write, std::string(message.getName()), Bytes(data, data + message.getSize()));
}

// Gives the stored bytes at their own length, zeros included, and does not use the read script.
// The text is emptied on failure, and also for an unknown key, which still answers Ok.
ReturnValue FakeKalvostarDevice::getValue(const std::string& key, std::string& value)
{
    ReturnValue result;
    Bytes bytes;
    {
        const std::lock_guard guard(lock);
        result = takeResult(Op::Get, key);
        if (const auto found = values.find(key); result == ReturnValue::Ok && found != values.end())
            bytes = found->second;
    }
    value.assign(bytes.begin(), bytes.end());
    record({Op::Get, key, bytes});
    return result;
}

ReturnValue FakeKalvostarDevice::setValue(const std::string& key, const std::string& value)
{
    return takeWrite(Op::Set, key, Bytes(value.begin(), value.end()));
}

ReturnValue FakeKalvostarDevice::setValueBinary(const std::string& key, const std::vector<uint8_t> value)
{
    return takeWrite(Op::SetBinary, key, value);
}

ReturnValue FakeKalvostarDevice::initialize() { return ReturnValue::Ok; }

// Only sets the flag isConnected reports; reads and writes are answered whether or not it is set.
ReturnValue FakeKalvostarDevice::connect()
{
    const std::lock_guard guard(lock);
    connected = true;
    return ReturnValue::Ok;
}

bool FakeKalvostarDevice::isConnectable() { return true; }

bool FakeKalvostarDevice::isConnected()
{
    const std::lock_guard guard(lock);
    return connected;
}

ReturnValue FakeKalvostarDevice::disconnect()
{
    const std::lock_guard guard(lock);
    connected = false;
    return ReturnValue::Ok;
}

std::string FakeKalvostarDevice::getName() { return name; }
std::string FakeKalvostarDevice::getSerialNumber() { return serialNumber; }
int FakeKalvostarDevice::getRegion() { return region; }
std::string FakeKalvostarDevice::getBleAddress() { return bleAddress; }

KnownDeviceRecord FakeKalvostarDevice::getKnownDeviceRecord()
{
    KnownDeviceRecord record;
    record.name = name;
    record.win_bt_mac_addr = bleAddress;
    record.serial = serialNumber;
    record.device_type = deviceType;
    return record;
}

void FakeKalvostarDevice::applyKnownDeviceRecord(KnownDeviceRecord) {}

// Tells whether the device was marked before this call, so a repeated call returns true.
bool FakeKalvostarDevice::markForRemoval()
{
    const std::lock_guard guard(lock);
    return std::exchange(removalMarked, true);
}

void FakeKalvostarDevice::clearLastConnected() {}

// Returns at once: the listener hears nothing and the transcript gets no entry.
void FakeKalvostarDevice::upload(const kalvostar::UploadRecord&, kalvostar::IKalvostarDeviceNotificationsListener*,
                                 juce::Thread*)
{
}

} // namespace norvik::testing
