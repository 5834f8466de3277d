#pragma once

#include "interfaces/IKalvostarDevice.h"
#include "protocol/IMessage.h"
#include "protocol/PackedStructView.h"
#include "protocol/ParamValue.h"
#include "protocol/ReturnValue.h"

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

// Handle onto one message's bytes in a session; copies share one Impl. Valid
// only while the session that made it lives. Every operation takes the
// session's byte lock, so handles used on other threads never race a tick.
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
        std::mutex* bytesLock = nullptr;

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
        Message(const PackedStructView* descriptor, std::vector<uint8_t>* buffer) noexcept;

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
        std::vector<uint8_t>* buffer;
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

    // Reads the message straight from the unit; the session's buffers stay as
    // they were. `out` gets the bytes up to the first zero byte.
    ReturnValue getValue(IKalvostarDevice& device, std::string_view name, std::string& out);
    // Packs the text into the write bytes and sends it straight away.
    ReturnValue setValue(IKalvostarDevice& device, std::string_view name, const std::string& text);

    bool isUsbPresent() const noexcept { return usbPresent; }
    const std::map<int, std::string_view>& getParamIds() const noexcept { return paramIds; }
    const std::shared_ptr<SessionAPI::VersionImpl>& getVersionImpl() const noexcept { return versionImpl; }
    std::shared_ptr<SharedParams> makeSharedParams();

private:
    using Lock = std::lock_guard<std::mutex>;

    // "Message not found" for a name outside the table.
    MessageEntry& entryOf(std::string_view name);
    const MessageEntry& entryOf(std::string_view name) const;
    ReturnValue readInto(IKalvostarDevice& device, MessageEntry& entry);
    ReturnValue sendWrite(IKalvostarDevice& device, MessageEntry& entry);
    ReturnValue sendCommand(IKalvostarDevice& device, MessageEntry& entry);
    void syncWriteBuffers();

    std::map<std::string_view, MessageEntry> messages;
    std::map<int, std::string_view> paramIds;
    bool usbPresent;
    std::shared_ptr<SessionAPI::VersionImpl> versionImpl;
    // Guards the bytes and flag bytes of every message. Held only while bytes
    // are copied, never across a device call or a version step.
    mutable std::mutex bytesLock;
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
