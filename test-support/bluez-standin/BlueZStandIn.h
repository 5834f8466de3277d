#pragma once

// A stand-in for the Bluetooth daemon on a test's private bus: it owns the
// daemon's name, exports one adapter (/org/bluez/hci0), a device object for
// every unit of a simulated radio seen while discovering, and the maker's
// GATT service under a device while it is connected. Reads, writes and
// notifications go to and come from the simulated units. A test can remove a
// device, fail or withhold the answer to a method, and drop a link (through
// the radio's unit). Method calls are served one at a time on the stand-in's
// own thread, in the order they came.

#include "sim/BleRadio.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvik::testing
{

class BlueZStandIn
{
public:
    static constexpr const char* adapterPath = "/org/bluez/hci0";

    // Throws sdbus::Error when the bus cannot be reached or the name is taken.
    BlueZStandIn(const std::string& busAddress, std::shared_ptr<sim::BleRadio> radio);
    ~BlueZStandIn();
    BlueZStandIn(const BlueZStandIn&) = delete;
    BlueZStandIn& operator=(const BlueZStandIn&) = delete;

    // The device object's path for a unit's address ("0E:12:..." -> .../dev_0E_12_...).
    static std::string devicePath(const std::string& address);

    void setPowered(bool on);
    // The device object goes (a link to it is closed first), as when the daemon forgets it.
    void removeDevice(const std::string& address);
    // The next `count` calls of `method` (e.g. "ReadValue") answer with the error.
    void failNext(const std::string& method, int count = 1, const std::string& error = "org.bluez.Error.Failed");
    // The next call of `method` is never answered.
    void withholdNext(const std::string& method);

    // What a test looks at.
    // Every method call served or withheld, as "Method path", in order.
    std::vector<std::string> calls() const;
    // The transport of the last discovery filter, empty when none was set.
    std::string discoveryTransport() const;
    bool discovering() const;
    int withheldCalls() const;
    // Waits until `count` calls are withheld; false after `patience`.
    bool waitForWithheld(int count, std::chrono::milliseconds patience) const;
    bool exported(const std::string& address) const;

    // Returns when every call and radio event that came so far is served.
    void flush();

private:
    class Central;
    struct DeviceProperties
    {
        std::string address;
        std::string name;
        int16_t rssi = 0;
        bool connected = false;
        bool servicesResolved = false;
    };
    struct CharacteristicProperties
    {
        std::string uuid;
        std::string servicePath;
        std::string value;
        bool notifying = false;
    };
    // What only the stand-in's thread touches.
    struct DeviceObjects
    {
        std::unique_ptr<sdbus::IObject> device;
        std::vector<std::unique_ptr<sdbus::IObject>> gatt;
        std::shared_ptr<Central> central;
    };
    using Body = std::function<void(sdbus::MethodCall&)>;

    void exportAdapter();
    void exportDevice(const sim::BleAdvertisement& advertisement);
    void exportGatt(const std::string& address);
    // One characteristic of the unit's service at path, with its reads, writes and notifications.
    std::unique_ptr<sdbus::IObject> exportCharacteristic(const std::string& address, const std::string& servicePath,
                                                         const std::string& path, const std::string& uuid);
    void unexportGatt(const std::string& address, DeviceObjects& objects);
    void addMethod(sdbus::IObject& object, const char* interface, const char* name, const char* in, const char* out,
                   Body body);
    void serve(sdbus::MethodCall& call, const std::string& method, const Body& body);

    // Served on the stand-in's thread.
    void advertised(const sim::BleAdvertisement& advertisement);
    void connect(sdbus::MethodCall& call, const std::string& address);
    void disconnect(sdbus::MethodCall& call, const std::string& address);
    void linkGone(const std::string& address, const Central* central);
    void notified(const std::string& address, const std::string& uuid, const std::string& payload);
    std::shared_ptr<sim::BleUnit> linkedUnit(const std::string& address, const Central** central = nullptr);
    void setDeviceFlags(const std::string& address, bool connected);

    const std::shared_ptr<sim::BleRadio> radio;
    const std::shared_ptr<sim::BleDispatcher> worker;
    std::unique_ptr<sdbus::IConnection> connection;

    // Read by the property getters on the event thread, written on the stand-in's thread.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool powered = true;
    bool scanning = false;
    std::string transport;
    std::map<std::string, DeviceProperties> devices;
    std::map<std::string, CharacteristicProperties> characteristics;
    std::map<std::string, int> failures;
    std::map<std::string, std::string> failureErrors;
    std::map<std::string, int> withholds;
    std::vector<sdbus::MethodCall> withheld;
    std::vector<std::string> callLog;

    // The stand-in's thread only.
    std::optional<uint64_t> scan;
    std::unique_ptr<sdbus::IObject> root;
    std::unique_ptr<sdbus::IObject> adapter;
    std::map<std::string, DeviceObjects> objects;

    std::unique_ptr<norvik::WorkerThread> eventThread;
};

} // namespace norvik::testing
