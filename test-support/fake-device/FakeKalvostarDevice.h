#pragma once

#include "core/ReturnValue.h"
#include "interfaces/IKalvostarDevice.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace norvik::testing
{

using Bytes = std::vector<uint8_t>;

// "01 00 a0" -> {0x01, 0x00, 0xa0}; blanks are ignored.
Bytes hexBytes(std::string_view hex);
// The text's characters, no terminating zero.
Bytes textBytes(std::string_view text);
// "01 00 a0"
std::string toHex(const Bytes& bytes);
// The bytes up to the first zero byte.
std::string toText(const Bytes& bytes);

// A unit that keeps its messages in a name -> bytes store, answers by name,
// and records every exchange. Results can be injected per call and reads
// scripted per name. Safe to call from several threads.
class FakeKalvostarDevice : public kalvostar::IKalvostarDevice
{
public:
    enum class Op
    {
        Read,      // readMessage
        Write,     // writeMessage
        Get,       // getValue
        Set,       // setValue
        SetBinary, // setValueBinary
    };

    // One exchange: for reads the bytes handed to the session, for writes the bytes received.
    struct Call
    {
        Op op;
        std::string name;
        Bytes bytes;

        bool operator==(const Call&) const = default;
    };

    // One scripted answer to a read.
    struct Answer
    {
        kalvostar::ReturnValue result = kalvostar::ReturnValue::Ok;
        Bytes bytes;

        static Answer ok(Bytes bytes) { return {kalvostar::ReturnValue::Ok, std::move(bytes)}; }
        static Answer fail(kalvostar::ReturnValue result) { return {result, {}}; }
    };

    explicit FakeKalvostarDevice(int deviceType = NVH);
    ~FakeKalvostarDevice() override;

    // The unit's value of a message. Unknown names read as zero bytes.
    void store(const std::string& name, Bytes bytes);
    void store(const std::string& message, std::string_view text) { store(message, textBytes(text)); }
    Bytes stored(const std::string& name) const;
    bool hasStored(const std::string& name) const;

    // The next `count` calls of `op` on `name` give `result` (and change nothing);
    // an empty name matches any message.
    void failNext(Op op, const std::string& name, kalvostar::ReturnValue result, int count = 1);
    // Every call of `op` on `name` gives `result` until cleared with ReturnValue::Ok.
    void setResult(Op op, const std::string& name, kalvostar::ReturnValue result);
    // Reads of `name` take these answers in turn before falling back to the store.
    void scriptReads(const std::string& name, std::vector<Answer> answers);
    // Called after each exchange is recorded, outside the fake's lock.
    void setCallHook(std::function<void(const Call&)> hook);

    std::vector<Call> transcript() const;
    // One line per call: "read gain 01 00 00 00", "write mute 00" (no bytes: "read gain").
    std::vector<std::string> transcriptLines() const;
    // Names of the calls of one kind, in order.
    std::vector<std::string> namesOf(Op op) const;
    void clearTranscript();

    static std::string describe(const Call& call);

    // IKalvostarDevice
    kalvostar::ReturnValue initialize() override;
    kalvostar::ReturnValue connect() override;
    bool isConnectable() override;
    bool isConnected() override;
    kalvostar::ReturnValue disconnect() override;
    kalvostar::ReturnValue getValue(const std::string& key, std::string& value) override;
    kalvostar::ReturnValue setValue(const std::string& key, const std::string& value) override;
    kalvostar::ReturnValue setValueBinary(const std::string& key, const std::vector<uint8_t> value) override;
    kalvostar::ReturnValue readMessage(kalvostar::IMessage& message) override;
    kalvostar::ReturnValue writeMessage(kalvostar::IMessage& message) override;
    std::string getName() override;
    std::string getSerialNumber() override;
    int getRegion() override;
    std::string getBleAddress() override;
    KnownDeviceRecord getKnownDeviceRecord() override;
    void applyKnownDeviceRecord(KnownDeviceRecord record) override;
    bool markForRemoval() override;
    void clearLastConnected() override;
    void upload(const kalvostar::UploadRecord& record, kalvostar::IKalvostarDeviceNotificationsListener* listener,
                juce::Thread* thread) override;

    std::string name = "Fake unit";
    std::string serialNumber = "FAKE0001";
    std::string bleAddress = "00:00:5E:00:53:01";
    int region = 0;

private:
    using Key = std::tuple<Op, std::string>;

    // Result for a call, consuming a failNext; Ok when none applies.
    kalvostar::ReturnValue takeResult(Op op, const std::string& name);
    void record(Call call);
    // A write of any kind: stored unless a result is injected, and recorded.
    kalvostar::ReturnValue takeWrite(Op op, const std::string& name, Bytes bytes);

    mutable std::mutex lock;
    std::map<std::string, Bytes> values;
    std::map<Key, std::deque<kalvostar::ReturnValue>> injected;
    std::map<Key, kalvostar::ReturnValue> persistent;
    std::map<std::string, std::deque<Answer>> scripted;
    std::vector<Call> calls;
    std::function<void(const Call&)> hook;
    bool connected = false;
    bool removalMarked = false;
};

std::ostream& operator<<(std::ostream& out, const FakeKalvostarDevice::Call& call);

} // namespace norvik::testing
