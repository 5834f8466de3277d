#pragma once

#include "core/IMessage.h"
#include "core/ReturnValue.h"
#include "interfaces/IKalvostarDevice.h"
#include "norvik/Clock.h"
#include "protocol/PackedStructView.h"
#include "protocol/ParamValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvik::kalvostar
{

class SharedParams;

namespace detail
{
class SessionBytes;
}

// What a device can ask of its parameter API.
class KalvostarDeviceAPI
{
public:
    virtual ~KalvostarDeviceAPI() = default;
    virtual ReturnValue waitUntilReady(IKalvostarDevice& device) = 0;
    virtual ReturnValue tick(IKalvostarDevice& device) = 0;
    virtual ReturnValue readInitialState(IKalvostarDevice& device) = 0;
    virtual void factoryReset(IKalvostarDevice& device) = 0;
    virtual void onNotification(IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                                IKalvostarDeviceNotificationsListener* listener) = 0;
    virtual std::string identify(IKalvostarDevice& device) = 0;
    virtual bool setUwbConfig(IKalvostarDevice& device, const std::string& config) = 0;
    virtual void identifyOff(IKalvostarDevice& device) = 0;
    virtual void setUwbRegion(IKalvostarDevice& device, int region, int value) = 0;
    virtual void setMeters(IKalvostarDevice& device, bool on) = 0;
    virtual bool probeResponsive(IKalvostarDevice& device) = 0;
};

// The parameter API of one connected unit, shared by the device and its users.
class SessionAPI
{
public:
    class Param;
    class Impl;
    class VersionImpl;

    explicit SessionAPI(std::unique_ptr<Impl> session);

    bool isUsbPresent() const;

    std::shared_ptr<Impl> impl;
};

// Handle onto one message's bytes in a session; copies share one Impl. The
// handle shares ownership of the session's bytes, so it stays safe to use
// after the session is gone (its values then reach no unit). Every operation
// takes the session's byte lock, so handles used on other threads never race a tick.
class SessionAPI::Param
{
public:
    struct Impl
    {
        std::string name;
        const PackedStructView* descriptor = nullptr;
        std::span<uint8_t> previous;
        std::span<uint8_t> current;
        std::span<uint8_t> write;
        std::span<uint8_t> stored;
        uint8_t* pendingWrite = nullptr;
        uint8_t* readRequested = nullptr;
        // Owns everything the views and pointers above point into, and the lock that guards it.
        std::shared_ptr<detail::SessionBytes> bytes;

        ParamValue get() const;
        void set(const ParamValue& value);
        void storeValue(const ParamValue& value);
    };

    Param() = default;
    explicit Param(std::shared_ptr<Impl> handle);

    // Value of the current bytes.
    ParamValue get() const;
    // Packs into the write bytes, for the tick to send.
    void set(ParamValue value);
    // Packs into the stored bytes: a value that came from the unit outside a read, or a local one.
    void storeValue(ParamValue value);
    // Packs into the current bytes when the message has them.
    void setCurrentValue(ParamValue value);
    void requestRead();
    void setPendingWrite(bool pending);
    // Readable and current differs from previous.
    bool hasChanged() const;

    bool isReadable() const;
    const std::string& getName() const;
    const PackedStructView& getDescriptor() const;

    std::shared_ptr<Impl> impl;
};

// Version-specific steps; one stateless object per session. The base bodies
// are what a version gets when it does not override a step.
class SessionAPI::VersionImpl
{
public:
    virtual ~VersionImpl() = default;

    virtual ReturnValue waitUntilReady(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void startNotifications(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void startMonitoring(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void readDeviceSettings(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void factoryReset(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void onNotification(SessionAPI::Impl& session, IDownloadUploadEventListener* owner, const uint8_t* data,
                                std::size_t length, IKalvostarDeviceNotificationsListener* listener);
    virtual std::string identify(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual bool setUwbConfig(SessionAPI::Impl& session, IKalvostarDevice& device, const std::string& config);
    virtual void identifyOff(SessionAPI::Impl& session, IKalvostarDevice& device);
    virtual void setUwbRegion(SessionAPI::Impl& session, IKalvostarDevice& device, int region, int value);
    virtual void setMeters(SessionAPI::Impl& session, IKalvostarDevice& device, bool on);
    virtual bool probeResponsive(SessionAPI::Impl& session, IKalvostarDevice& device);
};

// The headphones' session: the message buffers of one table, the initial read and the tick.
class SessionAPI::Impl : public KalvostarDeviceAPI
{
public:
    // A copy of one message's record (getMessage).
    struct MessageEntry
    {
        PackedStructView descriptor;
        std::optional<std::vector<uint8_t>> current;
        std::optional<std::vector<uint8_t>> previous;
        std::optional<std::vector<uint8_t>> write;
        std::optional<std::vector<uint8_t>> stored;
        uint8_t pendingWrite = 0;
        uint8_t readRequested = 0;
    };

    // The view handed to a device for one readMessage or writeMessage call.
    class Message : public IMessage
    {
    public:
        Message(const PackedStructView* d, std::span<uint8_t> b) noexcept : descriptor(d), bytes(b) {}
        Message(const PackedStructView* d, std::vector<uint8_t>* b) noexcept : descriptor(d), bytes(*b) {}

        uint8_t getKind() const override;
        bool isReadable() const override;
        bool isWritable() const override;
        uint8_t getFlag3() const override;
        std::size_t getSize() const override;
        const uint8_t* data() const override;
        uint8_t* data() override;
        void serialize() override {}
        void deserialize() override {}
        std::string_view getName() const override;
        char getTypeLetter() const override;

        const PackedStructView* descriptor;
        std::span<uint8_t> bytes;
    };

    Impl(std::span<const PackedStructView> table, const std::map<int, std::string_view>& paramIds, bool usbPresent,
         std::shared_ptr<SessionAPI::VersionImpl> versionImpl);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    ReturnValue waitUntilReady(IKalvostarDevice& device) override;
    ReturnValue tick(IKalvostarDevice& device) override;
    ReturnValue readInitialState(IKalvostarDevice& device) override;
    void factoryReset(IKalvostarDevice& device) override;
    void onNotification(IDownloadUploadEventListener* owner, const uint8_t* data, std::size_t length,
                        IKalvostarDeviceNotificationsListener* listener) override;
    std::string identify(IKalvostarDevice& device) override;
    bool setUwbConfig(IKalvostarDevice& device, const std::string& config) override;
    void identifyOff(IKalvostarDevice& device) override;
    void setUwbRegion(IKalvostarDevice& device, int region, int value) override;
    void setMeters(IKalvostarDevice& device, bool on) override;
    bool probeResponsive(IKalvostarDevice& device) override;

    // Throws std::runtime_error("Message not found") for a name outside the table.
    SessionAPI::Param param(std::string_view name);
    std::map<std::string_view, SessionAPI::Param> getParams();
    // A copy of the message's record; "Message not found" as for param.
    MessageEntry getMessage(std::string_view name) const;
    bool hasMessage(std::string_view name) const;

    // Reads the message straight from the unit into zero-filled bytes; the
    // session's buffers stay as they were. `out` gets what the unit wrote up
    // to the first zero byte, whatever the result.
    ReturnValue getValue(IKalvostarDevice& device, std::string_view name, std::string& out);
    // Packs the text into the write bytes and sends it straight away.
    ReturnValue setValue(IKalvostarDevice& device, std::string_view name, const std::string& text);

    bool isUsbPresent() const noexcept { return usbPresent; }
    // The clock of the connection steps' waits (the real one unless set).
    void setClock(norvik::Clock& waitClock) noexcept { clock = &waitClock; }
    norvik::Clock& getClock() const noexcept { return *clock; }
    const std::map<int, std::string_view>& getParamIds() const noexcept { return paramIds; }
    const std::shared_ptr<SessionAPI::VersionImpl>& getVersionImpl() const noexcept { return versionImpl; }
    std::shared_ptr<SharedParams> makeSharedParams();

private:
    using Lock = std::unique_lock<std::mutex>;

    // Index of a message in the table; indexOf throws "Message not found" for a name outside it.
    std::optional<std::size_t> findIndex(std::string_view name) const;
    std::size_t indexOf(std::string_view name) const;
    // One exchange of a pass: what the collect phase decided, and how the
    // device call went. Its bytes are in the pass's scratch bytes, which
    // mirror the current bytes and then the write bytes.
    struct Exchange
    {
        enum Kind : uint8_t
        {
            read,
            readThenWrite, // a pending value goes out if the read brings a difference
            write,
            command,
        };

        uint32_t index = 0;
        Kind kind = read;
        bool requested = false; // the read was asked for, not polled
        bool readOk = false;
        bool sent = false;
    };

    // A tick or an initial read in three phases: collect the exchanges under
    // the byte lock, make them with the device without it, commit under it.
    void collectTick();
    void collectConnection();
    void takeCommand(std::size_t index);
    void takeScratch(bool wholeAllowed);
    ReturnValue exchange(IKalvostarDevice& device);
    void commit(bool allWentThrough);
    // Releases `lock` for the exchanges and takes it again for the commit.
    ReturnValue exchangeAndCommit(IKalvostarDevice& device, Lock& lock);
    // Some read of a tick message was asked for.
    bool readRequestedInTick() const;
    // Current into write for every message that has both and no value waiting; byte lock held.
    void syncWriteBuffers();

    std::shared_ptr<detail::SessionBytes> bytes;
    // Messages in byte-wise name order, and the ones the tick and the initial read walk.
    std::vector<uint32_t> byName;
    std::vector<uint32_t> tickOrder;
    std::vector<uint32_t> connectOrder;
    std::vector<uint32_t> readWriteIndexes;
    // The tick's messages read in every tick (polled over USB), in name order.
    std::vector<uint32_t> pollOrder;
    std::map<int, std::string_view> paramIds;
    bool usbPresent;
    norvik::Clock* clock = &norvik::systemClock();
    std::shared_ptr<SessionAPI::VersionImpl> versionImpl;
    // One tick or initial read at a time: they share the exchanges and scratch bytes.
    std::mutex passLock;
    // One per message at most; the first exchangeCount belong to the running pass.
    std::vector<Exchange> exchanges;
    std::size_t exchangeCount = 0;
    std::size_t exchangesMade = 0;
    std::vector<uint8_t> scratch;
    bool wholeScratch = false;
    uint64_t changesAtCollect = 0;
};

// The transmitter's session; same data and behaviour.
class SessionAPITX : public SessionAPI::Impl
{
public:
    using SessionAPI::Impl::Impl;

    ReturnValue tick(IKalvostarDevice& device) override;
    ReturnValue readInitialState(IKalvostarDevice& device) override;
};

} // namespace norvik::kalvostar
