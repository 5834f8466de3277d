#pragma once

// One backend's bus connection to the Bluetooth daemon: a cache of the
// daemon's objects kept current by its signals on the event thread, method
// calls that end on their reply, their time-out or when the object they
// concern goes away, and the callback thread the watchers hear events on.

#include "BlueZ/BlueZBackend.h"

#include "norvik/SerialExecutor.h"
#include "norvik/WorkerThread.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace SimpleBLE::Backends::bluez
{

inline constexpr const char* daemonName = "org.bluez";
inline constexpr const char* adapterInterface = "org.bluez.Adapter1";
inline constexpr const char* deviceInterface = "org.bluez.Device1";
inline constexpr const char* serviceInterface = "org.bluez.GattService1";
inline constexpr const char* characteristicInterface = "org.bluez.GattCharacteristic1";

struct AdapterState
{
    bool powered = false;
};

struct DeviceState
{
    std::string adapter;
    std::string address;
    std::string name;
    std::string alias;
    std::optional<int16_t> rssi;
    bool connected = false;
    bool servicesResolved = false;
};

// A GATT service (parent: its device) or characteristic (parent: its service).
struct GattObject
{
    std::string uuid;
    std::string parent;
};

// A device's properties as a message told them; none: not told.
struct DeviceFields
{
    std::optional<std::string> adapter;
    std::optional<std::string> address;
    std::optional<std::string> name;
    std::optional<std::string> alias;
    std::optional<int16_t> rssi;
    std::optional<bool> connected;
    std::optional<bool> servicesResolved;
    bool advertisedOnly = false; // something only an advertisement tells changed
};

// One object's interfaces as a message told them.
struct ObjectFields
{
    std::vector<std::string> interfaces;
    std::optional<bool> adapterPowered;
    std::optional<DeviceFields> device;
    std::optional<GattObject> service;
    std::optional<GattObject> characteristic;
    std::optional<std::string> value; // a characteristic's value
};

struct Cache
{
    std::map<std::string, AdapterState> adapters;
    std::map<std::string, DeviceState> devices;
    std::map<std::string, GattObject> services;
    std::map<std::string, GattObject> characteristics;
};

// What the event thread saw, as the watchers hear it on the callback thread.
struct BusEvent
{
    enum class Kind
    {
        DeviceSeen,  // appeared, or advertised something new
        LinkChanged, // Connected or ServicesResolved changed
        DeviceGone,
        Notification
    };
    Kind kind;
    std::string device;  // object path
    std::string adapter; // the device's adapter
    std::string characteristic;
    std::string payload;
};

class Watcher
{
public:
    virtual ~Watcher() = default;
    virtual void busEvent(const BusEvent& event) = 0;
};

class Bus
{
public:
    // Throws sdbus::Error when the bus cannot be reached.
    explicit Bus(BlueZSettings settings);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const BlueZSettings settings;

    // Fills the cache from the daemon's object manager; false when it does not answer.
    bool reload();
    // From here on calls fail at once and no watcher hears anything; returns
    // when no callback runs any more (at once on the callback thread).
    void shutdown();

    Cache snapshot() const;
    std::optional<DeviceState> device(const std::string& path) const;
    // The characteristic's object path under the device.
    std::optional<std::string> characteristicPath(const std::string& device, const std::string& serviceUuid,
                                                  const std::string& characteristicUuid) const;

    // Waits until `condition` holds over the cache; false at the deadline.
    bool waitUntil(const std::function<bool(const Cache&)>& condition,
                   std::chrono::steady_clock::time_point deadline) const;

    struct Reply
    {
        std::optional<sdbus::MethodReply> message; // none: the call failed
        std::string error;                         // the D-Bus error name when it failed
        bool ok() const { return message.has_value(); }
    };
    // A method call on one of the daemon's objects. It fails on an error
    // reply, at the time-out, or as soon as `abandoned` holds over the cache.
    Reply call(const std::string& path, const char* interface, const char* method,
               const std::function<void(sdbus::MethodCall&)>& arguments, std::chrono::milliseconds timeout,
               const std::function<bool(const Cache&)>& abandoned = {});
    // A call whose answer nobody waits for.
    void send(const std::string& path, const char* interface, const char* method);

    // Watchers hear every event, on the callback thread, while they live.
    void watch(const std::shared_ptr<Watcher>& watcher);
    norvik::SerialExecutor& callbacks() { return callbackThread; }

private:
    sdbus::IProxy& proxyFor(const std::string& path);
    void interfacesAdded(sdbus::Message& message);
    void interfacesRemoved(sdbus::Message& message);
    void propertiesChanged(sdbus::Message& message);
    void ownerChanged(sdbus::Message& message);
    // Under the lock: the event reaches the watchers before a waiter can see its cause.
    void postLocked(BusEvent event);
    void forgetAllLocked();
    // The connection broke: calls fail at once from here on.
    void lost();
    void mergeLocked(const std::string& path, const ObjectFields& fields);

    // Declared first, gone last: the event thread and the proxies use the connection.
    std::unique_ptr<sdbus::IConnection> connection;
    norvik::SerialExecutor callbackThread{"BlueZ callbacks"};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Cache cache;
    bool closed = false;
    std::vector<std::weak_ptr<Watcher>> watchers;

    std::mutex proxiesLock;
    std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies;

    std::vector<sdbus::Slot> matches;
    norvik::WorkerThread eventThread;
};

} // namespace SimpleBLE::Backends::bluez
